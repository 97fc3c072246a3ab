// The tree the reader builds leaves out what records are not read by (blank
// text between elements goes aside, namespace declarations no name needs
// stay out); every text and namespace still reads as the document has it.
#include <gtest/gtest.h>

#include <string>

#include "soap/errors.h"
#include "soap/message_reader.h"

namespace {

// The field list that SOAP_RECORD expands into the Note record. Both fields go through FIELD, so
// SECRET stays unused.
#define NOTE(FIELD, SECRET)     \
    FIELD(std::string, message) \
    FIELD(std::string, code)
SOAP_RECORD(Note, NOTE)
#undef NOTE

constexpr const char* kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

// Wraps a body in a SOAP envelope. The declarations go straight into the root's start tag, so they
// must begin with a blank. The line breaks and indents around the body are deliberate: they give
// the reader blank text between elements to set aside.
std::string Envelope(const std::string& body, const std::string& declarations = {})
{
    return std::string(R"(<e:Envelope xmlns:e=")") + kEnvelopeNs + "\"" + declarations + ">\n <e:Body>\n" + body +
           "\n </e:Body>\n</e:Envelope>";
}

TEST(ReaderTree, TextOfAnElementHoldingElementsKeepsEveryBlank)
{
    const std::string spaces(300, ' ');
    // The text of an element is its own text and that of its children, joined in document order,
    // while comments and instructions add nothing. In the fifth case the blank before x, the one
    // inside it and the one after it make three, then come the 1 and a last blank.
    const struct {
        std::string content;
        std::string text;
    } cases[] = {
        {"   ", "   "},
        {"\n  <b>a</b>\n  c<!--x-->  <i/>\n", "\n  a\n  c  \n"},
        {"<![CDATA[ a ]]>  <b/>  <![CDATA[b]]>", " a     b"},
        {"x  <?pi d?>  <z/>  y", "x      y"},
        {" <x> </x> <y>1</y> ", "   1 "},
        {"\t&#38; <q/>\n", "\t& \n"},
        // Longer than the run of blanks the parse holds back.
        {spaces + "<x/>" + spaces + "y", spaces + spaces + "y"},
    };
    for (const auto& c : cases) {
        const auto note = soap::ReadReply<Note>(Envelope("  <r>\n   <return>\n    <message>" + c.content +
                                                         "</message>\n    <code>o</code>\n   </return>\n  </r>"));
        ASSERT_TRUE(note) << c.content;
        EXPECT_EQ(note->message, c.text) << c.content;
        // The field after the message must come out unchanged, so blanks held back while reading
        // the one may not leak into the other.
        EXPECT_EQ(note->code, "o") << c.content;
    }
}

TEST(ReaderTree, NilFollowsTheNearestDeclarationOfItsPrefix)
{
    const std::string xsi = kXsiNs;
    // The prefix i is bound four times on the way down. At message the nearest binding is the
    // schema instance namespace, so i:nil empties the field. The code element binds i to another
    // namespace again, which makes its i:nil an ordinary attribute, and the text stays.
    const auto rebound = soap::ReadReply<Note>(Envelope(
        R"(<i:r xmlns:i="urn:op"><return xmlns:i=")" + xsi + "\"><message i:nil=\"true\">t</message>"
        R"(<code xmlns:i="urn:not-xsi" i:nil="true">o</code></return></i:r>)",
        R"( xmlns:i="urn:not-xsi")"));
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->message, "");
    EXPECT_EQ(rebound->code, "o");

    // Here the declaration stands on the envelope, well above the element that uses it, and nil is
    // given as 1 instead of true.
    const auto fromTheEnvelope = soap::ReadReply<Note>(Envelope(
        R"(<r><return><message>t</message><code xsi:nil="1">o</code></return></r>)", " xmlns:xsi=\"" + xsi + "\""));
    ASSERT_TRUE(fromTheEnvelope);
    EXPECT_EQ(fromTheEnvelope->message, "t");
    EXPECT_EQ(fromTheEnvelope->code, "");
}

TEST(ReaderTree, OperationsNamespaceFollowsTheNearestDeclaration)
{
    const std::string soapNs = kEnvelopeNs;
    // The inner declaration of a prefix wins over the outer one, and an element without a prefix
    // takes the nearest default namespace. In the fourth case that is the SOAP namespace itself;
    // in the last, xmlns="" cancels the default, so the operation has no namespace.
    const struct {
        std::string body;
        std::string nameSpace;
    } cases[] = {
        {"<s:Envelope xmlns:s=\"" + soapNs +
             R"(" xmlns:op="urn:a"><s:Body xmlns:op="urn:b"><op:run/></s:Body></s:Envelope>)",
         "urn:b"},
        {"<s:Envelope xmlns:s=\"" + soapNs + R"(" xmlns:op="urn:a"><s:Body><op:run/></s:Body></s:Envelope>)", "urn:a"},
        {"<Envelope xmlns=\"" + soapNs + R"("><Body><run xmlns="urn:c"/></Body></Envelope>)", "urn:c"},
        {"<Envelope xmlns=\"" + soapNs + R"("><Body><run/></Body></Envelope>)", soapNs},
        {"<Envelope xmlns=\"" + soapNs + R"("><Body><run xmlns=""/></Body></Envelope>)", ""},
    };
    for (const auto& c : cases) {
        const soap::ReceivedRequest request(c.body);
        EXPECT_EQ(request.Operation(), "run") << c.body;
        EXPECT_EQ(request.OperationNamespace(), c.nameSpace) << c.body;
    }

    try {
        // The element has the right name and a bound prefix, but the wrong namespace, so it must
        // be refused. The message gives both names as namespace, colon, local name.
        soap::ReadReply<Note>(R"(<e:Envelope xmlns:e="urn:wrong"><e:Body/></e:Envelope>)");
        ADD_FAILURE() << "not refused";
    } catch (const soap::SoapConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "DocumentElement " + soapNs + ":Envelope expected, urn:wrong:Envelope found");
    }
}

} // namespace
