/*
 * Finds the address of a named port of a named service by parsing a WSDL document and walking down
 * from definitions through service and port to address. Names are compared exactly. The result is
 * a copy, so it outlives the parsed tree, which is freed on return and on throw alike.
 */
#include "service/soap/wsdl_endpoint.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include "service/soap/errors.h"

namespace soap {
namespace {

constexpr std::string_view kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlFree {
    void operator()(xmlChar* s) const { xmlFree(s); }
};

std::string_view View(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string_view{}; }

bool Is(const xmlNode* node, std::string_view nameSpace, std::string_view localName)
{
    return node->type == XML_ELEMENT_NODE && View(node->name) == localName && node->ns &&
           View(node->ns->href) == nameSpace;
}

// A missing attribute and an empty one both give an empty string, so an empty service or port name
// matches an element that has no name.
std::string Attribute(xmlNode* node, const char* name)
{
    std::unique_ptr<xmlChar, XmlFree> value(xmlGetNoNsProp(node, BAD_CAST name));
    return std::string(View(value.get()));
}

} // namespace

std::string EndpointFromWSDL(std::string_view wsdl, std::string_view service, std::string_view port)
{
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(wsdl.data(), static_cast<int>(wsdl.size()), nullptr,
                                                       nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                                    XML_PARSE_NOWARNING));
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // A null root ends the test before doc is dereferenced. A document with an internal DTD subset
    // is refused like one that does not parse.
    if (!root || !Is(root, kWsdlNs, "definitions") || doc->intSubset)
        throw ESOAPDomConvertError("The service description could not be read");

    for (xmlNode* s = root->children; s; s = s->next) {
        if (!Is(s, kWsdlNs, "service") || Attribute(s, "name") != service) continue;
        for (xmlNode* p = s->children; p; p = p->next) {
            if (!Is(p, kWsdlNs, "port") || Attribute(p, "name") != port) continue;
            // The address element is matched by local name in any namespace. The first one
            // decides, even if it has no location and the result is empty; a port without one lets
            // the search go on.
            for (xmlNode* a = p->children; a; a = a->next)
                if (a->type == XML_ELEMENT_NODE && View(a->name) == "address") return Attribute(a, "location");
        }
    }
    throw ESOAPDomConvertError("The service description names no port " + std::string(port) + " of service " +
                               std::string(service));
}

} // namespace soap
