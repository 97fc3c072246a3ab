#include "service/soap/reply_xml.h"

#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <memory>

namespace soap::xml {
namespace {

struct OutputBufferClose {
    void operator()(xmlOutputBuffer* buffer) const { xmlOutputBufferClose(buffer); }
};

bool IsText(const xmlNode* node) { return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE; }

} // namespace

xmlNode* FirstElementChild(const xmlNode* node)
{
    for (xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) return child;
    return nullptr;
}

xmlNode* NextElementSibling(const xmlNode* node)
{
    for (xmlNode* sibling = node->next; sibling; sibling = sibling->next)
        if (sibling->type == XML_ELEMENT_NODE) return sibling;
    return nullptr;
}

bool IsXsiNamespace(std::string_view ns)
{
    return ns == "http://www.w3.org/2001/XMLSchema-instance" || ns == "http://www.w3.org/1999/XMLSchema-instance" ||
           ns == "http://www.w3.org/2000/10/XMLSchema-instance";
}

const xmlAttr* UnqualifiedAttr(const xmlNode* node, std::string_view localName)
{
    for (const xmlAttr* attr = node->properties; attr; attr = attr->next)
        if (!attr->ns && View(attr->name) == localName) return attr;
    return nullptr;
}

const xmlAttr* XsiAttr(const xmlNode* node, std::string_view localName)
{
    for (const xmlAttr* attr = node->properties; attr; attr = attr->next)
        if (attr->ns && View(attr->name) == localName && IsXsiNamespace(View(attr->ns->href))) return attr;
    return nullptr;
}

std::string_view AttrValue(const xmlAttr* attr)
{
    const xmlNode* value = attr->children;
    return value && value->type == XML_TEXT_NODE ? View(value->content) : std::string_view();
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool IsTrueFlag(std::string_view value) { return value == "1" || EqualsNoCase(value, "true"); }

std::string_view TextOf(const xmlNode* node, std::string& scratch, std::size_t* visited)
{
    const xmlNode* first = node->children;
    if (!first) return {};
    if (!first->next && IsText(first)) return View(first->content);

    // Mixed content: walk the subtree without recursion, joining the text.
    scratch.clear();
    const xmlNode* cur = first;
    std::size_t count = 0;
    for (;;) {
        ++count;
        if (IsText(cur)) scratch += View(cur->content);
        if (cur->type == XML_ELEMENT_NODE && cur->children) {
            cur = cur->children;
            continue;
        }
        while (cur != node && !cur->next) cur = cur->parent;
        if (cur == node) break;
        cur = cur->next;
    }
    if (visited) *visited += count;
    return scratch;
}

std::string TextOf(const xmlNode* node)
{
    std::string scratch;
    const std::string_view text = TextOf(node, scratch);
    if (text.data() == scratch.data()) return scratch;
    return std::string(text);
}

std::string OuterXml(xmlDoc* doc, xmlNode* node)
{
    // Written as UTF-8 without an encoder, so accented text stays as it is
    // instead of turning into character references.
    std::unique_ptr<xmlOutputBuffer, OutputBufferClose> out(xmlAllocOutputBuffer(nullptr));
    if (!out) throw std::bad_alloc();
    xmlNodeDumpOutput(out.get(), doc, node, 0, 0, "UTF-8");
    const xmlChar* content = xmlOutputBufferGetContent(out.get());
    return std::string(reinterpret_cast<const char*>(content), xmlOutputBufferGetSize(out.get()));
}

} // namespace soap::xml
