// The one way this program parses XML from outside (replies, requests,
// service descriptions, messages laid out for a transcript): into a libxml2
// tree, with the safety rules a document from the network needs.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string_view>

namespace soap {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// Whitespace-only text between elements: kept as text nodes, dropped, or
// kept aside: text right before an element (and not joining other text)
// becomes no node of its own but is held by that element, read with
// BlankBefore. Most of an indented message's text nodes are such blanks.
enum class BlankText { Keep, Drop, KeepAside };

// The blank text kept aside before an element; null when none was.
const xmlChar* BlankBefore(const xmlNode* element);

// Which attributes go into the tree, by local name and whether the name has
// a namespace; null keeps all. Building attribute nodes is much of what a
// tree costs, and a reader that looks at a few of them need not pay for the
// rest. Attributes left out are still parsed and checked as ever. With a
// filter, an element carries only the namespace declarations that its own
// name and kept attributes need, so every element's and kept attribute's
// namespace is as the document says, while the declarations themselves
// (nsDef) are not the document's.
using AttributeFilter = bool (*)(std::string_view localName, bool qualified);

// The encoding comes from the XML declaration or a byte order mark, UTF-8
// when there is neither; the tree holds UTF-8. Nothing is fetched from the
// network, no entity is substituted, and libxml2's nesting limit stays on.
// Throws SoapConvertError for a DOCTYPE (SOAP forbids it, and refusing it
// shuts out entity expansion and external entities), and XmlParseError with
// the parser's own text for a document that is not well-formed.
XmlDocPtr ParseXml(std::string_view text, BlankText blanks = BlankText::Keep, AttributeFilter keep = nullptr);

} // namespace soap
