#include "soap/xml_document.h"

#include "base/ascii_text.h"

#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <string>
#include <vector>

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
    AttributeFilter keep = nullptr;
    // The attributes kept of one element, five pointers each as libxml2
    // hands them over.
    std::vector<const xmlChar*> kept;
};

ParseState& StateOf(void* ctx) { return *static_cast<ParseState*>(static_cast<xmlParserCtxt*>(ctx)->_private); }

// Called as soon as "<!DOCTYPE name" is read, before any declaration in it:
// stop there, so no entity is ever declared.
void OnDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    StateOf(ctx).doctype = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
}

// Keeps the first error (the cause; later ones tend to be its echoes) and
// keeps libxml2 from printing anything.
void OnError(void* ctx, xmlError* error)
{
    ParseState& state = StateOf(ctx);
    if (state.firstError.empty() && error && error->level >= XML_ERR_ERROR && error->message)
        state.firstError = error->message;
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

// libxml2's own tree building, given only the attributes the filter keeps.
void OnStartElement(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
                    const xmlChar** namespaces, int attributeCount, int defaultedCount, const xmlChar** attributes)
{
    ParseState& state = StateOf(ctx);
    const std::size_t count = static_cast<std::size_t>(attributeCount);
    try {
        state.kept.clear();
        state.kept.reserve(5 * count);
    } catch (const std::bad_alloc&) {
        // No exception may cross the parser; all attributes then.
        xmlSAX2StartElementNs(ctx, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                              defaultedCount, attributes);
        return;
    }
    // Defaulted attributes (from a DTD, so never here) come last.
    const std::size_t firstDefaulted = count - static_cast<std::size_t>(defaultedCount);
    int keptDefaulted = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const xmlChar* const* attribute = attributes + 5 * i;
        if (!state.keep(reinterpret_cast<const char*>(attribute[0]), attribute[2] != nullptr)) continue;
        state.kept.insert(state.kept.end(), attribute, attribute + 5);
        if (i >= firstDefaulted) ++keptDefaulted;
    }
    xmlSAX2StartElementNs(ctx, localName, prefix, uri, namespaceCount, namespaces,
                          static_cast<int>(state.kept.size() / 5), keptDefaulted, state.kept.data());
}

std::string Trimmed(const std::string& message)
{
    return std::string(text::TrimEnd(message, [](char c) { return c == '\n' || c == '\r' || c == ' '; }));
}

} // namespace

XmlDocPtr ParseXml(std::string_view body, BlankText blanks, AttributeFilter keep)
{
    if (body.size() > static_cast<std::size_t>(INT_MAX)) throw XmlParseError("Reply too large to parse");

    xmlInitParser();
    ParseState state;
    std::unique_ptr<xmlParserCtxt, ParserCtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) throw std::bad_alloc();
    ctxt->_private = &state;
    ctxt->sax->internalSubset = OnDoctype;
    ctxt->sax->serror = OnError;
    if (keep) {
        state.keep = keep;
        ctxt->sax->startElementNs = OnStartElement;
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
                               "declaration (DOCTYPE)");
    // An undeclared prefix only clears nsWellFormed; it is as fatal here.
    if (!doc || !ctxt->wellFormed || !ctxt->nsWellFormed) {
        std::string message = state.firstError;
        if (message.empty()) {
            const xmlError* last = xmlCtxtGetLastError(ctxt.get());
            if (last && last->message) message = last->message;
        }
        if (message.empty()) message = "Document is not well-formed";
        throw XmlParseError(Trimmed(message));
    }
    return doc;
}

} // namespace soap
