/*
 * Parses a service description and walks from its root through the matching service and port to
 * the first address element, whose location it returns. Services and ports are matched by
 * namespace and local name, whatever prefix the document uses.
 */
#include "soap/wsdl_endpoint.h"

#include <memory>

#include "soap/errors.h"
#include "soap/xml_document.h"

namespace soap {
namespace {

constexpr std::string_view kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";

struct XmlFree {
    void operator()(xmlChar* s) const { xmlFree(s); }
};

std::string_view View(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string_view{}; }

bool Is(const xmlNode* node, std::string_view nameSpace, std::string_view localName)
{
    // An element in no namespace has a null ns, so that is tested before href is read.
    return node->type == XML_ELEMENT_NODE && View(node->name) == localName && node->ns &&
           View(node->ns->href) == nameSpace;
}

std::string Attribute(xmlNode* node, const char* name)
{
    // libxml2 hands back an allocated copy, freed here, or null for an absent attribute, which
    // becomes an empty string.
    std::unique_ptr<xmlChar, XmlFree> value(xmlGetNoNsProp(node, BAD_CAST name));
    return std::string(View(value.get()));
}

} // namespace

std::string EndpointFromWSDL(std::string_view wsdl, std::string_view service, std::string_view port)
{
    XmlDocPtr doc;
    try {
        doc = ParseXml(wsdl);
    } catch (const Exception&) {
        throw SoapConvertError("The service description could not be read");
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !Is(root, kWsdlNs, "definitions"))
        throw SoapConvertError("The service description could not be read");

    for (xmlNode* s = root->children; s; s = s->next) {
        if (!Is(s, kWsdlNs, "service") || Attribute(s, "name") != service) continue;
        for (xmlNode* p = s->children; p; p = p->next) {
            if (!Is(p, kWsdlNs, "port") || Attribute(p, "name") != port) continue;
            // Only the local name is compared, so SOAP 1.1 and 1.2 addresses both match.
            for (xmlNode* a = p->children; a; a = a->next)
                if (a->type == XML_ELEMENT_NODE && View(a->name) == "address") return Attribute(a, "location");
        }
    }
    // Also reached when the port exists but holds no address.
    throw SoapConvertError("The service description names no port " + std::string(port) + " of service " +
                           std::string(service));
}

} // namespace soap
