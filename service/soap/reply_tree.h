// A parsed reply as the reader walks it: elements with their attributes and
// the namespaces they declare, text, comments, in document order. It is
// built straight from the parser's events into one arena, at a fraction of
// the cost of a libxml2 tree (no allocation per node, attribute and
// namespace, nothing to free one by one).
#pragma once

#include <libxml/xmlstring.h> // before dict.h, which needs it
#include <libxml/dict.h>

#include <array>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/soap/reply_document.h"

namespace soap::xml {

struct Attribute {
    std::string_view localName;
    std::string_view nameSpace; // empty: none
    std::string_view value;     // entity and character references resolved
};

struct NamespaceDecl {
    std::string_view prefix; // empty: the default namespace
    std::string_view uri;
};

enum class NodeKind : unsigned char {
    Element,
    Text,  // adjacent text and CDATA sections, joined
    Other, // a comment or a processing instruction
};

struct Node {
    NodeKind kind = NodeKind::Other;
    const Node* parent = nullptr;
    const Node* firstChild = nullptr;
    const Node* next = nullptr;

    // Elements only.
    std::string_view localName;
    std::string_view nameSpace; // empty: none
    std::span<const Attribute> attributes;
    std::span<const NamespaceDecl> namespaces; // declared on this element
    std::size_t ordinal = 0;                   // number in document order, from 0

    // Text only.
    std::string_view text;
};

class ReplyTree {
public:
    // Parses body, which must outlive the tree, by ParseReplyDocument's rules
    // and with its errors.
    explicit ReplyTree(std::string_view body);
    ReplyTree(const ReplyTree&) = delete;
    ReplyTree& operator=(const ReplyTree&) = delete;

    const Node* Root() const { return root_; }
    // Every node under the root, the root included.
    std::size_t NodeCount() const { return nodeCount_; }
    // The element whose "id" attribute (without prefix) has that value; the
    // first in document order when several do. Null when none.
    const Node* ElementById(std::string_view id) const;

    // The element as XML text, tags included, in UTF-8, as libxml2 writes
    // it. Rare (faults only): the body is parsed again into a libxml2 tree.
    std::string OuterXml(const Node* element) const;

private:
    friend class TreeBuilder;

    struct DictFree {
        void operator()(xmlDict* dict) const { xmlDictFree(dict); }
    };

    std::string_view body_;
    // Enough for a usual reply; the arena takes more from the heap when not.
    std::array<std::byte, 16 * 1024> firstBlock_;
    std::pmr::monotonic_buffer_resource arena_{firstBlock_.data(), firstBlock_.size()};
    // The parser's dictionary, kept for the names and namespaces it holds.
    std::unique_ptr<xmlDict, DictFree> dict_;
    const Node* root_ = nullptr;
    std::size_t nodeCount_ = 0;
    std::pmr::vector<std::pair<std::string_view, const Node*>> ids_{&arena_}; // sorted by value
    mutable XmlDocPtr document_;
};

} // namespace soap::xml
