// Small read-only helpers over libxml2 nodes for the reply reader: names,
// attributes, text content and the XML text of a subtree.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace soap::xml {

inline constexpr std::string_view kSoap11EnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kSoap12EnvelopeNs = "http://www.w3.org/2003/05/soap-envelope";

inline std::string_view View(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

inline std::string_view LocalName(const xmlNode* node) { return View(node->name); }
inline std::string_view NamespaceOf(const xmlNode* node)
{
    return node->ns ? View(node->ns->href) : std::string_view();
}

xmlNode* FirstElementChild(const xmlNode* node);
xmlNode* NextElementSibling(const xmlNode* node);

// One of the XML Schema instance namespaces (2001, and the drafts older
// stacks still send).
bool IsXsiNamespace(std::string_view ns);

// An attribute by local name: without a namespace, or in an XML Schema
// instance namespace. Null when absent.
const xmlAttr* UnqualifiedAttr(const xmlNode* node, std::string_view localName);
const xmlAttr* XsiAttr(const xmlNode* node, std::string_view localName);

// Without a DOCTYPE the parser leaves no entity references behind, so an
// attribute's value is a single text node (or none, when empty).
std::string_view AttrValue(const xmlAttr* attr);

// "1" or "true", letter case ignored: how SOAP spells a set flag.
bool IsTrueFlag(std::string_view value);
bool EqualsNoCase(std::string_view a, std::string_view b);

// The text of an element: its text and CDATA descendants, in document order.
// The common single-text-node case is returned without copying; otherwise the
// pieces are joined in scratch, and the nodes walked are added to *visited.
std::string_view TextOf(const xmlNode* node, std::string& scratch, std::size_t* visited = nullptr);
std::string TextOf(const xmlNode* node);

// The element as XML text, tags included, in UTF-8.
std::string OuterXml(xmlDoc* doc, xmlNode* node);

} // namespace soap::xml
