// Hand-written because libxml2 has no hook before its own comparisons: a
// scan of the markup that counts attributes by their '=' outside quotes. It
// reads markup as libxml2 does up to the first fatal error, where the parse
// stops (xml_document.cpp), so what libxml2 recovers into is never parsed.
#include "soap/attribute_limits.h"

#include <libxml/encoding.h>

#include <array>
#include <string>
#include <vector>

#include "base/ascii_text.h"
#include "soap/errors.h"

namespace soap {
namespace {

// The document as code units (bytes, or UTF-16 in either order), each read
// as its ASCII character or as kOther. The layout is a template argument, so
// the scan's inner loop tests no width per unit.
template <std::size_t Width, bool BigEndian>
class Units {
public:
    static constexpr char kOther = '\x80';
    static constexpr bool kWide = Width == 2;

    Units(std::string_view bytes, std::size_t skip) : bytes_(bytes.substr(skip)) {}

    std::size_t Count() const { return bytes_.size() / Width; }

    char At(std::size_t i) const
    {
        if constexpr (Width == 1) {
            const auto c = static_cast<unsigned char>(bytes_[i]);
            return c < 0x80 ? static_cast<char>(c) : kOther;
        } else {
            const auto high = static_cast<unsigned char>(bytes_[2 * i + (BigEndian ? 0 : 1)]);
            const auto low = static_cast<unsigned char>(bytes_[2 * i + (BigEndian ? 1 : 0)]);
            return high == 0 && low < 0x80 ? static_cast<char>(low) : kOther;
        }
    }

    bool Has(std::size_t i, std::string_view ascii) const
    {
        if (i + ascii.size() > Count()) return false;
        for (std::size_t k = 0; k < ascii.size(); ++k)
            if (At(i + k) != ascii[k]) return false;
        return true;
    }

private:
    std::string_view bytes_;
};

[[noreturn]] void Unreadable(const std::string& what)
{
    throw SoapConvertError("Invalid SOAP response: the message's encoding " + what + " is not one this program reads",
                           MessageProblem::Encoding);
}

// How the document's first bytes say its units are laid out, as XML's
// autodetection reads them.
struct Layout {
    std::size_t skip = 0;
    std::size_t width = 1;
    bool bigEndian = false;
};

Layout LayoutOf(std::string_view bytes)
{
    const auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
    using namespace std::string_view_literals;
    if (starts("\x00\x00\xFE\xFF"sv) || starts("\xFF\xFE\x00\x00"sv) || starts("\x00\x00\x00\x3C"sv) ||
        starts("\x3C\x00\x00\x00"sv) || starts("\x00\x00\x3C\x00"sv) || starts("\x00\x3C\x00\x00"sv))
        Unreadable("UCS-4");
    if (starts("\x4C\x6F\xA7\x94"sv)) Unreadable("EBCDIC");
    if (starts("\xEF\xBB\xBF"sv)) return {3, 1, false};
    if (starts("\xFE\xFF"sv)) return {2, 2, true};
    if (starts("\xFF\xFE"sv)) return {2, 2, false};
    if (starts("\x00\x3C\x00\x3F"sv)) return {0, 2, true};
    if (starts("\x3C\x00\x3F\x00"sv)) return {0, 2, false};
    return {};
}

// The encoding the XML declaration names; empty when it names none.
template <class Units>
std::string DeclaredEncoding(const Units& units)
{
    if (!units.Has(0, "<?xml")) return {};
    std::size_t i = 5;
    for (; i + 1 < units.Count() && !units.Has(i, "?>"); ++i)
        if (units.Has(i, "encoding")) break;
    if (!units.Has(i, "encoding")) return {};
    i += 8;
    const auto skipBlanks = [&] {
        while (i < units.Count() && text::IsXmlSpace(units.At(i))) ++i;
    };
    skipBlanks();
    if (i >= units.Count() || units.At(i) != '=') return {};
    ++i;
    skipBlanks();
    if (i >= units.Count() || (units.At(i) != '"' && units.At(i) != '\'')) return {};
    const char quote = units.At(i++);
    std::string name;
    // Longer than any encoding's name: refused as unknown below.
    for (; i < units.Count() && units.At(i) != quote && name.size() < 64; ++i) name += units.At(i);
    return name;
}

// Encodings in which each byte below 0x80 is that ASCII character, whatever
// comes before it, so the scan reads the same markup as libxml2.
bool KeepsAscii(std::string_view name)
{
    static constexpr std::array<std::string_view, 11> kPrefixes = {
        "UTF-8", "UTF8", "US-ASCII", "ASCII", "ISO-8859-", "ISO8859-", "ISO_8859-", "LATIN", "WINDOWS-125",
        "CP125", "KOI8-",
    };
    for (const std::string_view prefix : kPrefixes)
        if (name.size() >= prefix.size() && text::EqualsIgnoringCase(name.substr(0, prefix.size()), prefix))
            return true;
    return false;
}

// An encoding libxml2 has no converter for: it refuses the document itself.
bool UnknownToLibxml(const std::string& name)
{
    xmlCharEncodingHandler* const handler = xmlFindCharEncodingHandler(name.c_str());
    if (!handler) return true;
    xmlCharEncCloseFunc(handler);
    return false;
}

bool IsUtf16(std::string_view name)
{
    return text::EqualsIgnoringCase(name, "UTF-16") || text::EqualsIgnoringCase(name, "UTF16") ||
           text::EqualsIgnoringCase(name, "UTF-16LE") || text::EqualsIgnoringCase(name, "UTF-16BE");
}

[[noreturn]] void TooMany(std::size_t limit, const char* where)
{
    throw SoapConvertError("Invalid SOAP response: an element carries more than " + std::to_string(limit) +
                               " attributes" + where,
                           MessageProblem::TooManyAttributes);
}

template <class Units>
void CheckCounts(const Units& units)
{
    const std::string declared = DeclaredEncoding(units);
    if (!declared.empty() && !(Units::kWide ? IsUtf16(declared) : KeepsAscii(declared)) &&
        !UnknownToLibxml(declared))
        Unreadable(declared);

    // The attribute count of each element open, and their sum.
    std::vector<std::size_t> open;
    std::size_t inScope = 0;
    const std::size_t n = units.Count();
    std::size_t i = 0;
    const auto skipPast = [&](std::string_view end) {
        while (i < n && !units.Has(i, end)) ++i;
        i += end.size();
    };
    while (i < n) {
        if (units.At(i) != '<') {
            ++i;
            continue;
        }
        if (units.Has(i, "<!--")) {
            i += 4;
            skipPast("-->");
        } else if (units.Has(i, "<![CDATA[")) {
            i += 9;
            skipPast("]]>");
        } else if (units.Has(i, "<!DOCTYPE")) {
            // The parse stops there: at its name in the prolog (and refuses
            // it), at once anywhere else.
            return;
        } else if (units.Has(i, "<?")) {
            i += 2;
            skipPast("?>");
        } else if (units.Has(i, "</")) {
            i += 2;
            while (i < n && units.At(i) != '>' && units.At(i) != '<') ++i;
            if (i < n && units.At(i) == '>') ++i;
            if (!open.empty()) {
                inScope -= open.back();
                open.pop_back();
            }
        } else {
            // A start tag: '=' outside quoted values, up to '>' or '/>'; a
            // '<' (not well-formed) ends it too, and counts as markup anew.
            ++i;
            std::size_t count = 0;
            char quote = 0;
            bool empty = false;
            for (; i < n; ++i) {
                const char c = units.At(i);
                if (c == '<') break;
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++count > kMaxAttributesPerElement) TooMany(kMaxAttributesPerElement, "");
                } else if (c == '>') {
                    empty = units.At(i - 1) == '/';
                    ++i;
                    break;
                }
            }
            if (inScope + count > kMaxAttributesInScope)
                TooMany(kMaxAttributesInScope, " with the elements around it");
            if (!empty) {
                open.push_back(count);
                inScope += count;
            }
        }
    }
}

} // namespace

void CheckAttributeCounts(std::string_view document)
{
    const Layout layout = LayoutOf(document);
    if (layout.width == 1) return CheckCounts(Units<1, false>(document, layout.skip));
    if (layout.bigEndian) return CheckCounts(Units<2, true>(document, layout.skip));
    CheckCounts(Units<2, false>(document, layout.skip));
}

} // namespace soap
