// Parsing a reply body with the safety rules a message from the network
// needs: into a libxml2 tree, or as parser events that build something
// lighter (see reply_tree.h).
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

// The encoding comes from the XML declaration or a byte order mark, UTF-8
// when there is neither; the tree holds UTF-8. Nothing is fetched from the
// network, no entity is substituted, and libxml2's nesting limit stays on.
// Throws ESOAPDomConvertError for a DOCTYPE (SOAP forbids it, and refusing it
// shuts out entity expansion and external entities), and EXmlParseError with
// the parser's own text for a body that is not well-formed.
XmlDocPtr ParseReplyDocument(std::string_view body);

// The same parse and the same errors, with the events going to `events`
// instead of a tree builder. Its DOCTYPE and error callbacks are replaced by
// the ones above; the others reach `user` through ReplyEventsUser(ctx).
void ParseReplyEvents(std::string_view body, const xmlSAXHandler& events, void* user);
void* ReplyEventsUser(void* ctx);

} // namespace soap
