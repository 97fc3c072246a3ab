#include "soap/xml_document.h"

#include "base/ascii_text.h"

#include <libxml/xmlerror.h>

#include <climits>
#include <string>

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

std::string Trimmed(const std::string& message)
{
    return std::string(text::TrimEnd(message, [](char c) { return c == '\n' || c == '\r' || c == ' '; }));
}

} // namespace

XmlDocPtr ParseXml(std::string_view body, BlankText blanks)
{
    if (body.size() > static_cast<std::size_t>(INT_MAX)) throw XmlParseError("Reply too large to parse");

    xmlInitParser();
    ParseState state;
    std::unique_ptr<xmlParserCtxt, ParserCtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) throw std::bad_alloc();
    ctxt->_private = &state;
    ctxt->sax->internalSubset = OnDoctype;
    ctxt->sax->serror = OnError;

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
