/*
 * Answers questions about a parsed reply tree without changing it, following child and next links
 * through the content and parent links out to the enclosing scopes. Pointers and views handed back
 * borrow from the tree, from constants or from the caller's scratch string, so they must not
 * outlive them.
 */
#include "service/soap/reply_xml.h"

#include "base/ascii_text.h"

namespace soap::xml {

using text::EqualsIgnoringCase;

const Node* FirstElementChild(const Node* node)
{
    for (const Node* child = node->firstChild; child; child = child->next)
        if (child->kind == NodeKind::Element) return child;
    return nullptr;
}

const Node* NextElementSibling(const Node* node)
{
    for (const Node* sibling = node->next; sibling; sibling = sibling->next)
        if (sibling->kind == NodeKind::Element) return sibling;
    return nullptr;
}

bool IsXsiNamespace(std::string_view ns)
{
    return ns == "http://www.w3.org/2001/XMLSchema-instance" || ns == "http://www.w3.org/1999/XMLSchema-instance" ||
           ns == "http://www.w3.org/2000/10/XMLSchema-instance";
}

const Attribute* UnqualifiedAttr(const Node* node, std::string_view localName)
{
    for (const Attribute& attr : node->attributes)
        if (attr.nameSpace.empty() && attr.localName == localName) return &attr;
    return nullptr;
}

const Attribute* XsiAttr(const Node* node, std::string_view localName)
{
    for (const Attribute& attr : node->attributes)
        if (!attr.nameSpace.empty() && attr.localName == localName && IsXsiNamespace(attr.nameSpace)) return &attr;
    return nullptr;
}

// The climb starts at the element itself, so the nearest declaration wins over one further out. A
// declaration with an empty URI comes back as an empty view, which is not the same as nullopt, the
// answer when nothing on the path declares the prefix.
std::optional<std::string_view> NamespaceOfPrefix(const Node* node, std::string_view prefix)
{
    // Bound to this namespace by definition, declared or not.
    if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
    for (; node; node = node->parent)
        for (const NamespaceDecl& decl : node->namespaces)
            if (decl.prefix == prefix) return decl.uri;
    return std::nullopt;
}

bool IsTrueFlag(std::string_view value) { return value == "1" || EqualsIgnoringCase(value, "true"); }

std::string_view TextOf(const Node* node, std::string& scratch, std::size_t* visited)
{
    const Node* first = node->firstChild;
    if (!first) return {};
    // This view borrows the node's own text; scratch and *visited stay untouched.
    if (!first->next && first->kind == NodeKind::Text) return first->text;

    // Mixed content: walk the subtree without recursion, joining the text.
    scratch.clear();
    const Node* cur = first;
    std::size_t count = 0;
    for (;;) {
        ++count;
        if (cur->kind == NodeKind::Text) scratch += cur->text;
        if (cur->kind == NodeKind::Element && cur->firstChild) {
            cur = cur->firstChild;
            continue;
        }
        while (cur != node && !cur->next) cur = cur->parent;
        // The climb out of finished elements stops at node itself, so its own siblings are never
        // entered.
        if (cur == node) break;
        cur = cur->next;
    }
    if (visited) *visited += count;
    return scratch;
}

std::string TextOf(const Node* node)
{
    std::string scratch;
    const std::string_view text = TextOf(node, scratch);
    // Equal addresses mean the text was joined in scratch, which is then the result; otherwise the
    // view is empty or borrowed and has to be copied.
    if (text.data() == scratch.data()) return scratch;
    return std::string(text);
}

} // namespace soap::xml
