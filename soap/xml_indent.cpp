#include "soap/xml_indent.h"

#include <memory>

#include "soap/errors.h"
#include "soap/xml_document.h"

namespace soap {
namespace {

struct BufferFree {
    void operator()(xmlChar* b) const { xmlFree(b); }
};

} // namespace

std::optional<std::string> IndentedXml(std::string_view xml)
{
    // As the reply reader reads; blanks between elements go, so the layout
    // is libxml2's own.
    XmlDocPtr doc;
    try {
        doc = ParseXml(xml, BlankText::Drop);
    } catch (const Exception&) {
        return std::nullopt;
    }
    xmlChar* raw = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &raw, &size, "UTF-8", 1);
    const std::unique_ptr<xmlChar, BufferFree> text(raw);
    if (!text) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text.get()), static_cast<std::size_t>(size));
}

} // namespace soap
