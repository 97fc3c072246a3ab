#include "soap/xml_document.h"

#include "base/ascii_text.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "soap/attribute_limits.h"
#include "soap/errors.h"

namespace soap {
namespace {

struct ParserCtxtFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// What the parser's callbacks report back, reached through ctxt->_private.
struct ParseState {
    bool doctype = false;
    std::string firstError;
    XmlProblem firstProblem = XmlProblem::Other;
    int firstLine = 0;
    int firstColumn = 0;
    // libxml2's own tree building, which the handlers here hand on to.
    xmlSAXHandler tree{};
    AttributeFilter keep = nullptr;
    // The attributes kept of one element, five pointers each as libxml2
    // hands them over, and the namespace declarations it needs, two each.
    std::vector<const xmlChar*> kept;
    std::vector<const xmlChar*> declarations;
    // Blank text seen since the last node, until the next event tells
    // whether it comes right before an element.
    std::array<xmlChar, 256> blank{};
    std::size_t blankLength = 0;
    bool blankPending = false;
    // The blank text last put in the dictionary: indentation repeats.
    const xmlChar* lastBlank = nullptr;
    std::size_t lastBlankLength = 0;
};

ParseState& StateOf(void* ctx) { return *static_cast<ParseState*>(static_cast<xmlParserCtxt*>(ctx)->_private); }

// Called as soon as "<!DOCTYPE name" is read, before any declaration in it:
// stop there, so no entity is ever declared.
void OnDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    StateOf(ctx).doctype = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
}

XmlProblem ProblemOf(const xmlError& error, const xmlParserCtxt& ctxt)
{
    if (error.domain == XML_FROM_NAMESPACE) return XmlProblem::Namespace;
    if (error.domain == XML_FROM_I18N) return XmlProblem::Encoding;
    switch (error.code) {
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_ENCODING:
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING:
    case XML_I18N_CONV_FAILED:
        return XmlProblem::Encoding;
    case XML_ERR_DOCUMENT_EMPTY:
        return XmlProblem::Empty;
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_DOCUMENT_END:
        return XmlProblem::Truncated;
    case XML_ERR_TAG_NAME_MISMATCH:
        return XmlProblem::TagMismatch;
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
        return XmlProblem::Entity;
    case XML_ERR_INTERNAL_ERROR:
        // How libxml2 2.9 reports its nesting limit, raised with one
        // element more open than it allows.
        return ctxt.nameNr > static_cast<int>(xmlParserMaxDepth) ? XmlProblem::TooDeep : XmlProblem::Other;
    default:
        return XmlProblem::Other;
    }
}

// Keeps the first error (the cause; later ones tend to be its echoes) and
// keeps libxml2 from printing anything. A fatal error ends the parse there:
// what libxml2 would recover into is markup the checks before the parse
// did not read as it does. (Only the state is set: xmlStopParser frees the
// input, which the code that raised the error may still be reading.)
void OnError(void* ctx, xmlError* error)
{
    auto* const ctxt = static_cast<xmlParserCtxt*>(ctx);
    ParseState& state = StateOf(ctx);
    if (!error || error->level < XML_ERR_ERROR) return;
    if (state.firstError.empty() && error->message) {
        state.firstError = error->message;
        state.firstProblem = ProblemOf(*error, *ctxt);
        state.firstLine = error->line;
        state.firstColumn = error->int2;
    }
    if (error->level == XML_ERR_FATAL) {
        ctxt->wellFormed = 0;
        ctxt->disableSAX = 1;
        ctxt->instate = XML_PARSER_EOF;
    }
}

// A failed conversion from the declared encoding is reported without the
// parser's context, through libxml2's handler for this thread, which prints
// to stderr. For the length of one parse that handler reports to the parse
// instead, so the conversion failure becomes the error's text.
class ThreadErrorsToParse {
public:
    explicit ThreadErrorsToParse(xmlParserCtxt* ctxt)
        : savedHandler_(xmlStructuredError), savedContext_(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(ctxt, OnError);
    }
    ~ThreadErrorsToParse() { xmlSetStructuredErrorFunc(savedContext_, savedHandler_); }
    ThreadErrorsToParse(const ThreadErrorsToParse&) = delete;
    ThreadErrorsToParse& operator=(const ThreadErrorsToParse&) = delete;

private:
    xmlStructuredErrorFunc savedHandler_;
    void* savedContext_;
};

bool IsBlank(const xmlChar* text, int length)
{
    return std::all_of(text, text + length, [](xmlChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// The pending blank text becomes a text node after all.
void FlushBlank(void* ctx, ParseState& state)
{
    if (!state.blankPending) return;
    state.blankPending = false;
    state.tree.characters(ctx, state.blank.data(), static_cast<int>(state.blankLength));
}

// Blank text that would start a text node of its own waits (up to the
// buffer's size); any other text goes in as ever, joining what it follows.
void OnCharacters(void* ctx, const xmlChar* text, int length)
{
    ParseState& state = StateOf(ctx);
    const xmlNode* const parent = static_cast<xmlParserCtxt*>(ctx)->node;
    const bool joinsText = !parent || (parent->last && parent->last->type == XML_TEXT_NODE);
    const std::size_t held = state.blankPending ? state.blankLength : 0;
    if (!joinsText && static_cast<std::size_t>(length) <= state.blank.size() - held && IsBlank(text, length)) {
        std::copy_n(text, length, state.blank.data() + held);
        state.blankLength = held + static_cast<std::size_t>(length);
        state.blankPending = true;
        return;
    }
    FlushBlank(ctx, state);
    state.tree.characters(ctx, text, length);
}

// Any other node after blank text: the text is a node before it.
template <auto Handler, class... Args>
void AfterBlank(void* ctx, Args... args)
{
    ParseState& state = StateOf(ctx);
    FlushBlank(ctx, state);
    if (const auto handler = state.tree.*Handler) handler(ctx, args...);
}

// Adds the declaration an element or kept attribute with this prefix and
// namespace needs, unless the element has it already or the tree built so
// far binds the prefix to that namespace.
void NeedNamespace(xmlParserCtxt* ctxt, ParseState& state, const xmlChar* prefix, const xmlChar* uri)
{
    if (!uri || xmlStrEqual(prefix, BAD_CAST "xml")) return;
    for (std::size_t i = 0; i < state.declarations.size(); i += 2)
        if (xmlStrEqual(state.declarations[i], prefix)) return;
    const xmlNs* bound = xmlSearchNs(ctxt->myDoc, ctxt->node, prefix);
    if (bound && xmlStrEqual(bound->href, uri)) return;
    state.declarations.insert(state.declarations.end(), {prefix, uri});
}

// libxml2's own tree building, given only the attributes the filter keeps
// and the namespace declarations they and the element need.
void StartFiltered(xmlParserCtxt* ctxt, ParseState& state, const xmlChar* localName, const xmlChar* prefix,
                   const xmlChar* uri, int namespaceCount, const xmlChar** namespaces, int attributeCount,
                   int defaultedCount, const xmlChar** attributes)
{
    const std::size_t count = static_cast<std::size_t>(attributeCount);
    int keptDefaulted = 0;
    try {
        state.kept.clear();
        state.declarations.clear();
        // Defaulted attributes (from a DTD, so never here) come last.
        const std::size_t firstDefaulted = count - static_cast<std::size_t>(defaultedCount);
        for (std::size_t i = 0; i < count; ++i) {
            const xmlChar* const* attribute = attributes + 5 * i;
            if (!state.keep(reinterpret_cast<const char*>(attribute[0]), attribute[2] != nullptr)) continue;
            state.kept.insert(state.kept.end(), attribute, attribute + 5);
            if (i >= firstDefaulted) ++keptDefaulted;
        }
        NeedNamespace(ctxt, state, prefix, uri);
        for (std::size_t i = 0; i < state.kept.size(); i += 5)
            NeedNamespace(ctxt, state, state.kept[i + 1], state.kept[i + 2]);
    } catch (const std::bad_alloc&) {
        // No exception may cross the parser; all attributes then.
        state.tree.startElementNs(ctxt, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                                  defaultedCount, attributes);
        return;
    }
    state.tree.startElementNs(ctxt, localName, prefix, uri, static_cast<int>(state.declarations.size() / 2),
                              state.declarations.data(), static_cast<int>(state.kept.size() / 5), keptDefaulted,
                              state.kept.data());
}

void OnStartElement(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
                    const xmlChar** namespaces, int attributeCount, int defaultedCount, const xmlChar** attributes)
{
    auto* const ctxt = static_cast<xmlParserCtxt*>(ctx);
    ParseState& state = StateOf(ctx);
    // Blank text right before the element goes aside, in the document's
    // dictionary (which the tree keeps), unless that cannot be.
    const xmlChar* blank = nullptr;
    if (state.blankPending) {
        if (state.lastBlank && state.lastBlankLength == state.blankLength &&
            std::equal(state.blank.data(), state.blank.data() + state.blankLength, state.lastBlank)) {
            blank = state.lastBlank;
        } else {
            blank = xmlDictLookup(ctxt->dict, state.blank.data(), static_cast<int>(state.blankLength));
            state.lastBlank = blank;
            state.lastBlankLength = state.blankLength;
        }
        if (blank) state.blankPending = false;
        else FlushBlank(ctx, state);
    }
    const xmlNode* const parent = ctxt->node;
    if (state.keep)
        StartFiltered(ctxt, state, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                      attributes);
    else
        state.tree.startElementNs(ctx, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                                  defaultedCount, attributes);
    if (blank && ctxt->node && ctxt->node != parent) ctxt->node->_private = const_cast<xmlChar*>(blank);
}

std::string Trimmed(const std::string& message)
{
    return std::string(text::TrimEnd(message, [](char c) { return c == '\n' || c == '\r' || c == ' '; }));
}

} // namespace

// The element's _private, application data that libxml2 itself leaves
// alone, holds it.
const xmlChar* BlankBefore(const xmlNode* element)
{
    return element->type == XML_ELEMENT_NODE ? static_cast<const xmlChar*>(element->_private) : nullptr;
}

XmlDocPtr ParseXml(std::string_view body, BlankText blanks, AttributeFilter keep)
{
    if (body.size() > static_cast<std::size_t>(INT_MAX)) throw XmlParseError("Reply too large to parse");
    CheckAttributeCounts(body);

    xmlInitParser();
    ParseState state;
    std::unique_ptr<xmlParserCtxt, ParserCtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) throw std::bad_alloc();
    ctxt->_private = &state;
    ctxt->sax->internalSubset = OnDoctype;
    ctxt->sax->serror = OnError;
    state.tree = *ctxt->sax;
    state.keep = keep;
    if (keep || blanks == BlankText::KeepAside) ctxt->sax->startElementNs = OnStartElement;
    if (blanks == BlankText::KeepAside) {
        // One handler for both, so that libxml2 hands every text to it.
        ctxt->sax->characters = OnCharacters;
        ctxt->sax->ignorableWhitespace = OnCharacters;
        using Name = const xmlChar*;
        ctxt->sax->endElementNs = AfterBlank<&xmlSAXHandler::endElementNs, Name, Name, Name>;
        ctxt->sax->cdataBlock = AfterBlank<&xmlSAXHandler::cdataBlock, const xmlChar*, int>;
        ctxt->sax->comment = AfterBlank<&xmlSAXHandler::comment, const xmlChar*>;
        ctxt->sax->processingInstruction = AfterBlank<&xmlSAXHandler::processingInstruction, Name, const xmlChar*>;
        ctxt->sax->reference = AfterBlank<&xmlSAXHandler::reference, Name>;
    }

    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT |
                        (blanks == BlankText::Drop ? XML_PARSE_NOBLANKS : 0);
    XmlDocPtr doc;
    {
        const ThreadErrorsToParse quiet(ctxt.get());
        doc.reset(xmlCtxtReadMemory(ctxt.get(), body.data(), static_cast<int>(body.size()), nullptr, nullptr, options));
    }

    if (state.doctype)
        throw SoapConvertError("Invalid SOAP response: a SOAP message must not contain a document type "
                               "declaration (DOCTYPE)",
                               MessageProblem::DocumentType);
    // An undeclared prefix only clears nsWellFormed; it is as fatal here.
    if (!doc || !ctxt->wellFormed || !ctxt->nsWellFormed) {
        std::string message = state.firstError;
        XmlProblem problem = state.firstProblem;
        int line = state.firstLine;
        int column = state.firstColumn;
        if (message.empty()) {
            const xmlError* last = xmlCtxtGetLastError(ctxt.get());
            if (last && last->message) {
                message = last->message;
                problem = ProblemOf(*last, *ctxt);
                line = last->line;
                column = last->int2;
            }
        }
        if (message.empty()) message = "Document is not well-formed";
        throw XmlParseError(Trimmed(message), problem, line, column);
    }
    return doc;
}

} // namespace soap
