#include "service/soap/reply_tree.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

namespace soap::xml {
namespace {

std::string_view View(const xmlChar* s, std::size_t n) { return {reinterpret_cast<const char*>(s), n}; }
std::string_view View(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

struct OutputBufferClose {
    void operator()(xmlOutputBuffer* buffer) const { xmlOutputBufferClose(buffer); }
};

} // namespace

// Turns the parser's events into the tree's nodes. A callback must not let
// an exception cross libxml2's C frames: it stops the parser instead, and
// the exception is thrown again once the parser has returned.
class TreeBuilder {
public:
    explicit TreeBuilder(ReplyTree& tree) : tree_(tree), open_(&tree.arena_) {}

    void Build()
    {
        xmlSAXHandler events{};
        events.initialized = XML_SAX2_MAGIC;
        events.startElementNs = &TreeBuilder::OnStartElement;
        events.endElementNs = &TreeBuilder::OnEndElement;
        // No blank text is ignorable here, and CDATA reads as text.
        events.characters = &TreeBuilder::OnText;
        events.ignorableWhitespace = &TreeBuilder::OnText;
        events.cdataBlock = &TreeBuilder::OnText;
        events.comment = &TreeBuilder::OnComment;
        events.processingInstruction = &TreeBuilder::OnProcessingInstruction;
        ParseReplyEvents(tree_.body_, events, this);
        if (failure_) std::rethrow_exception(failure_);
        std::stable_sort(tree_.ids_.begin(), tree_.ids_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

private:
    struct Open {
        Node* element;
        Node* lastChild;
    };

    template <class F>
    static void Guarded(void* ctx, F&& event)
    {
        auto& self = *static_cast<TreeBuilder*>(ReplyEventsUser(ctx));
        if (self.failure_) return;
        try {
            event(self, static_cast<xmlParserCtxt*>(ctx));
        } catch (...) {
            self.failure_ = std::current_exception();
            xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
        }
    }

    static void OnStartElement(void* ctx, const xmlChar* localName, const xmlChar*, const xmlChar* uri,
                               int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                               const xmlChar** attributes)
    {
        Guarded(ctx, [&](TreeBuilder& self, xmlParserCtxt* ctxt) {
            self.StartElement(ctxt, localName, uri, namespaceCount, namespaces, attributeCount, attributes);
        });
    }
    static void OnEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        Guarded(ctx, [](TreeBuilder& self, xmlParserCtxt*) {
            self.EndText();
            self.open_.pop_back();
        });
    }
    static void OnText(void* ctx, const xmlChar* text, int length)
    {
        Guarded(ctx, [&](TreeBuilder& self, xmlParserCtxt*) { self.Text(View(text, static_cast<std::size_t>(length))); });
    }
    static void OnComment(void* ctx, const xmlChar*)
    {
        Guarded(ctx, [](TreeBuilder& self, xmlParserCtxt*) { self.Other(); });
    }
    static void OnProcessingInstruction(void* ctx, const xmlChar*, const xmlChar*)
    {
        Guarded(ctx, [](TreeBuilder& self, xmlParserCtxt*) { self.Other(); });
    }

    Node* NewNode(NodeKind kind)
    {
        Node* node = new (tree_.arena_.allocate(sizeof(Node), alignof(Node))) Node{};
        node->kind = kind;
        return node;
    }

    // Adds a node as the last child of the open element; a node outside the
    // document element (a comment before it) is not part of the tree.
    bool Append(Node* node)
    {
        if (open_.empty()) return false;
        Open& parent = open_.back();
        node->parent = parent.element;
        if (parent.lastChild) parent.lastChild->next = node;
        else parent.element->firstChild = node;
        parent.lastChild = node;
        ++tree_.nodeCount_;
        return true;
    }

    std::string_view Copy(std::string_view s)
    {
        char* p = static_cast<char*>(tree_.arena_.allocate(s.size() + 1, 1));
        std::memcpy(p, s.data(), s.size());
        p[s.size()] = '\0';
        return {p, s.size()};
    }

    // Names and namespace names live in the parser's dictionary, which the
    // tree keeps; anything else is copied.
    std::string_view Name(const xmlChar* s)
    {
        if (!s) return {};
        if (tree_.dict_ && xmlDictOwns(tree_.dict_.get(), s) == 1) return View(s);
        return Copy(View(s));
    }

    // Without entity substitution libxml2 hands an attribute value over with
    // each escaped ampersand still written "&#38;", for its own tree builder
    // to resolve; a bare "&" cannot occur otherwise.
    std::string_view AttributeValue(const xmlChar* begin, const xmlChar* end)
    {
        const std::string_view raw = View(begin, static_cast<std::size_t>(end - begin));
        if (raw.find('&') == std::string_view::npos) return Copy(raw);
        std::string value;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            value += raw[i];
            if (raw.compare(i, 5, "&#38;") == 0) i += 4;
        }
        return Copy(value);
    }

    void StartElement(xmlParserCtxt* ctxt, const xmlChar* localName, const xmlChar* uri, int namespaceCount,
                      const xmlChar** namespaces, int attributeCount, const xmlChar** attributes)
    {
        EndText();
        if (!tree_.dict_ && ctxt->dict && xmlDictReference(ctxt->dict) == 0) tree_.dict_.reset(ctxt->dict);

        Node* element = NewNode(NodeKind::Element);
        element->localName = Name(localName);
        element->nameSpace = Name(uri);
        element->ordinal = elementCount_++;

        if (namespaceCount > 0) {
            auto* decls = static_cast<NamespaceDecl*>(
                tree_.arena_.allocate(sizeof(NamespaceDecl) * static_cast<std::size_t>(namespaceCount),
                                      alignof(NamespaceDecl)));
            for (int i = 0; i < namespaceCount; ++i)
                new (&decls[i]) NamespaceDecl{Name(namespaces[2 * i]), Name(namespaces[2 * i + 1])};
            element->namespaces = {decls, static_cast<std::size_t>(namespaceCount)};
        }
        if (attributeCount > 0) {
            auto* attrs = static_cast<Attribute*>(tree_.arena_.allocate(
                sizeof(Attribute) * static_cast<std::size_t>(attributeCount), alignof(Attribute)));
            for (int i = 0; i < attributeCount; ++i) {
                // localname, prefix, URI, value, end of value
                const xmlChar** a = attributes + 5 * i;
                new (&attrs[i]) Attribute{Name(a[0]), Name(a[2]), AttributeValue(a[3], a[4])};
                if (!a[2] && attrs[i].localName == "id") tree_.ids_.emplace_back(attrs[i].value, element);
            }
            element->attributes = {attrs, static_cast<std::size_t>(attributeCount)};
        }

        if (open_.empty()) {
            tree_.root_ = element;
            ++tree_.nodeCount_;
        } else {
            Append(element);
        }
        open_.push_back({element, nullptr});
    }

    // Text arrives in pieces (around references, in long runs); the pieces
    // of one run are joined before the node gets them.
    void Text(std::string_view piece)
    {
        if (open_.empty()) return;
        if (pendingText_) {
            if (!joining_) joined_.assign(pendingText_->text);
            joining_ = true;
            joined_.append(piece);
            return;
        }
        Node* text = NewNode(NodeKind::Text);
        text->text = Copy(piece);
        Append(text);
        pendingText_ = text;
    }

    void EndText()
    {
        if (pendingText_ && joining_) pendingText_->text = Copy(joined_);
        pendingText_ = nullptr;
        joining_ = false;
        joined_.clear();
    }

    void Other()
    {
        EndText();
        Append(NewNode(NodeKind::Other));
    }

    ReplyTree& tree_;
    std::pmr::vector<Open> open_;
    std::size_t elementCount_ = 0;
    Node* pendingText_ = nullptr;
    bool joining_ = false;
    std::string joined_;
    std::exception_ptr failure_;
};

ReplyTree::ReplyTree(std::string_view body) : body_(body) { TreeBuilder(*this).Build(); }

const Node* ReplyTree::ElementById(std::string_view id) const
{
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), id,
                                     [](const auto& entry, std::string_view key) { return entry.first < key; });
    return it != ids_.end() && it->first == id ? it->second : nullptr;
}

std::string ReplyTree::OuterXml(const Node* element) const
{
    if (!document_) document_ = ParseReplyDocument(body_);

    // The same parse gives the same elements: find this one by its number.
    xmlNode* const root = xmlDocGetRootElement(document_.get());
    xmlNode* cur = root;
    std::size_t ordinal = 0;
    while (cur) {
        if (cur->type == XML_ELEMENT_NODE) {
            if (ordinal++ == element->ordinal) break;
            if (cur->children) {
                cur = cur->children;
                continue;
            }
        }
        while (cur != root && !cur->next) cur = cur->parent;
        cur = cur == root ? nullptr : cur->next;
    }
    if (!cur) return {};

    // Written as UTF-8 without an encoder, so accented text stays as it is
    // instead of turning into character references.
    std::unique_ptr<xmlOutputBuffer, OutputBufferClose> out(xmlAllocOutputBuffer(nullptr));
    if (!out) throw std::bad_alloc();
    xmlNodeDumpOutput(out.get(), document_.get(), cur, 0, 0, "UTF-8");
    const xmlChar* content = xmlOutputBufferGetContent(out.get());
    return std::string(reinterpret_cast<const char*>(content), xmlOutputBufferGetSize(out.get()));
}

} // namespace soap::xml
