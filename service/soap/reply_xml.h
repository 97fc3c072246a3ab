// Small read-only helpers over the nodes of a reply tree for the reply
// reader: names, attributes, namespaces in scope and text content.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "service/soap/reply_tree.h"

namespace soap::xml {

inline constexpr std::string_view kSoap11EnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kSoap12EnvelopeNs = "http://www.w3.org/2003/05/soap-envelope";

inline std::string_view LocalName(const Node* node) { return node->localName; }
inline std::string_view NamespaceOf(const Node* node) { return node->nameSpace; }

const Node* FirstElementChild(const Node* node);
const Node* NextElementSibling(const Node* node);

// One of the XML Schema instance namespaces (2001, and the drafts older
// stacks still send).
bool IsXsiNamespace(std::string_view ns);

// An attribute by local name: without a namespace, or in an XML Schema
// instance namespace. Null when absent.
const Attribute* UnqualifiedAttr(const Node* node, std::string_view localName);
const Attribute* XsiAttr(const Node* node, std::string_view localName);

// The namespace a prefix (empty: the default namespace) stands for at this
// element, declared on it or on an ancestor; none when undeclared.
std::optional<std::string_view> NamespaceOfPrefix(const Node* node, std::string_view prefix);

// "1" or "true", letter case ignored: how SOAP spells a set flag.
bool IsTrueFlag(std::string_view value);

// The text of an element: its text and CDATA descendants, in document order.
// The common single-text-node case is returned without copying; otherwise the
// pieces are joined in scratch, and the nodes walked are added to *visited.
std::string_view TextOf(const Node* node, std::string& scratch, std::size_t* visited = nullptr);
std::string TextOf(const Node* node);

} // namespace soap::xml
