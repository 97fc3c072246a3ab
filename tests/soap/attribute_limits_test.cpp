// The attributes libxml2 compares with each other are counted before it
// parses: too many on one element, or on the elements open around it, are
// refused at a cost in proportion to the document's size, however the
// markup tries to hide them from the count.
#include <gtest/gtest.h>

#include <time.h>

#include <string>

#include "soap/attribute_limits.h"
#include "soap/errors.h"
#include "soap/xml_document.h"

namespace {

using soap::MessageProblem;

std::string Attributes(std::size_t count, const std::string& prefix = "a")
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += " " + prefix + std::to_string(i) + "=\"\"";
    return text;
}

// What parsing a document ended with: its problem, "XmlParseError", or "read".
std::string Outcome(const std::string& document)
{
    try {
        soap::ParseXml(document);
        return "read";
    } catch (const soap::SoapConvertError& e) {
        switch (e.Problem()) {
        case MessageProblem::TooManyAttributes: return "too many attributes";
        case MessageProblem::Encoding: return "encoding";
        case MessageProblem::DocumentType: return "doctype";
        default: return e.what();
        }
    } catch (const soap::XmlParseError&) {
        return "XmlParseError";
    }
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string Utf16Le(const std::string& ascii)
{
    std::string wide = "\xFF\xFE";
    for (const char c : ascii) wide += std::string{c, '\0'};
    return wide;
}

TEST(AttributeLimits, CountsAttributesWhereLibxmlComparesThem)
{
    const auto nested = [](std::size_t levels, std::size_t each) {
        std::string open, close;
        for (std::size_t i = 0; i < levels; ++i) {
            open += "<e" + Attributes(each) + ">";
            close = "</e>" + close;
        }
        return open + close;
    };
    const struct {
        const char* name;
        std::string document;
        const char* outcome;
    } cases[] = {
        {"at the limit", "<r" + Attributes(soap::kMaxAttributesPerElement) + "/>", "read"},
        {"one more", "<r" + Attributes(soap::kMaxAttributesPerElement + 1) + "/>", "too many attributes"},
        {"namespace declarations count", "<r" + Attributes(soap::kMaxAttributesPerElement + 1, "xmlns:p") + "/>",
         "too many attributes"},
        {"siblings do not add up", "<r>" + std::string(20, ' ') + nested(1, 60) + nested(1, 60) + nested(1, 60) +
                                       nested(1, 60) + nested(1, 60) + "</r>",
         "read"},
        {"the elements open around one add up", nested(5, 60), "too many attributes"},
        {"'=' in values, comments, CDATA and instructions is no attribute",
         "<r a=\"" + std::string(200, '=') + "\" b='==\"=='><!--" + std::string(200, '=') + "--><![CDATA[" +
             std::string(200, '=') + "]]><?p " + std::string(200, '=') + "?></r>",
         "read"},
        {"UTF-16 is counted in its own units", Utf16Le("<r" + Attributes(soap::kMaxAttributesPerElement + 1) + "/>"),
         "too many attributes"},
        {"UTF-16 at the limit", Utf16Le("<r" + Attributes(soap::kMaxAttributesPerElement) + "/>"), "read"},
        {"an encoding that could hide markup",
         "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r" + Attributes(soap::kMaxAttributesPerElement + 1) + "/>",
         "encoding"},
        {"UCS-4", std::string("\x3C\x00\x00\x00\x72\x00\x00\x00", 8), "encoding"},
        {"Latin-1 declared", "<?xml version='1.0' encoding = 'ISO-8859-1'?><r a=\"\xE9\"/>", "read"},
        {"a DOCTYPE is still refused as one", "<!DOCTYPE r><r" + Attributes(100) + "/>", "doctype"},
    };
    for (const auto& c : cases) EXPECT_EQ(Outcome(c.document), c.outcome) << c.name;
}

// Markup that is not well-formed, where libxml2 would recover into a start
// tag the count did not read as one: the parse ends at the first fatal
// error, so the hidden attributes are never compared. Each costs about what
// a plain document of its size does.
TEST(AttributeLimits, MarkupThatHidesAttributesCostsNoMoreThanItsSize)
{
    const std::string many = "<b" + Attributes(40'000) + "/>";
    const std::string plain = "<r>" + std::string(many.size(), 'x') + "</r>";
    const struct {
        const char* name;
        std::string document;
    } cases[] = {
        {"an instruction without a target", "<r><? " + many + " ?></r>"},
        {"a comment with a character XML lacks", "<r><!-- \x01 " + many + " --></r>"},
        {"an end tag left open", "<r><a></a " + many + "</r>"},
        {"a value with '<'", "<r><a x=\"" + many + "\"/></r>"},
        {"a DOCTYPE inside the root", "<r><!DOCTYPE x>" + many + "</r>"},
        {"after a bad declaration", "<?xml version=\"1.0\"encoding=\"UTF-8\"?><r>" + many + "</r>"},
    };
    double plainSeconds = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double start = ThreadCpuSeconds();
        EXPECT_EQ(Outcome(plain), "read");
        plainSeconds = std::min(plainSeconds, ThreadCpuSeconds() - start);
    }
    for (const auto& c : cases) {
        const double start = ThreadCpuSeconds();
        const std::string outcome = Outcome(c.document);
        const double seconds = ThreadCpuSeconds() - start;
        EXPECT_NE(outcome, "read") << c.name;
        // Quadratic, these take seconds; in proportion, about the plain one.
        EXPECT_LT(seconds, 50 * plainSeconds + 0.05) << c.name << ": " << outcome;
    }
}

} // namespace
