#include "service/soap/xml_indent.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>

namespace soap {
namespace {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct BufferFree {
    void operator()(xmlChar* b) const { xmlFree(b); }
};

} // namespace

std::optional<std::string> IndentedXml(std::string_view xml)
{
    if (xml.size() > INT_MAX) return std::nullopt;
    // As the reply reader reads: no network, no entities, quiet; blanks
    // between elements go, so the layout is libxml2's own.
    const std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) return std::nullopt;
    xmlChar* raw = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &raw, &size, "UTF-8", 1);
    const std::unique_ptr<xmlChar, BufferFree> text(raw);
    if (!text) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text.get()), static_cast<std::size_t>(size));
}

} // namespace soap
