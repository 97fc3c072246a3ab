/*
 * Parses a request body with libxml2 and copies what the tests need into plain strings and
 * vectors, so the result outlives the XML tree. DecodeSoapRequest checks the envelope, takes the
 * first element of the Body as the operation and hands in0 and in1 to a Decoder. The Decoder first
 * indexes the ids below the Body, then follows hrefs through that index while Record and Value
 * call each other for arrays of records. Broken references, undeclared prefixes and excessive
 * nesting end in an exception.
 */
#include "tests/support/soap_request_decoder.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr std::string_view kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr std::string_view kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr std::string_view kInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// Records nest only a few levels deep; deeper means a reference cycle.
constexpr int kMaxDepth = 16;

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

struct XmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// Turns libxml2's null for "no text" into an empty view. The view borrows the text, so it must not
// outlive the node or buffer behind it.
std::string_view View(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

std::string_view LocalName(const xmlNode* node) { return View(node->name); }

std::string_view NamespaceOf(const xmlNode* node) { return node->ns ? View(node->ns->href) : std::string_view(); }

// Joins the text of all descendants, not just the node's own. libxml2 allocates the result, so it
// is copied and then released with xmlFree.
std::string Content(const xmlNode* node)
{
    const std::unique_ptr<xmlChar, XmlCharFree> text(xmlNodeGetContent(node));
    return std::string(View(text.get()));
}

// An attribute without namespace, or in the given one.
std::optional<std::string> Attribute(const xmlNode* node, const char* name, std::string_view ns = {})
{
    const auto* n = reinterpret_cast<const xmlChar*>(name);
    // A string_view need not end in a null character, which libxml2 expects, hence the copy.
    const std::string uri(ns);
    xmlChar* raw = ns.empty() ? xmlGetNoNsProp(node, n)
                              : xmlGetNsProp(node, n, reinterpret_cast<const xmlChar*>(uri.c_str()));
    // Null means the attribute is absent; one that is present but empty comes back as an empty
    // string.
    if (!raw) return std::nullopt;
    const std::unique_ptr<xmlChar, XmlCharFree> value(raw);
    return std::string(View(value.get()));
}

std::vector<const xmlNode*> ElementChildren(const xmlNode* node)
{
    std::vector<const xmlNode*> children;
    for (const xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) children.push_back(child);
    return children;
}

// A qualified name in a value, resolved through the prefixes in scope at node.
std::string ResolvedName(const xmlNode* node, std::string_view qname)
{
    // For "ns1:EstornoDTO" the prefix is "ns1" and the local part "EstornoDTO"; with ns1 bound to
    // the service namespace the result is "service:EstornoDTO". An array suffix such as "[1]" is
    // part of the local part and is kept.
    const auto colon = qname.find(':');
    const std::string prefix = colon == std::string_view::npos ? std::string() : std::string(qname.substr(0, colon));
    const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    // The search climbs from node through its ancestors; a null prefix asks for the default
    // namespace.
    const xmlNs* ns = xmlSearchNs(node->doc, const_cast<xmlNode*>(node),
                                  prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
    if (!ns) {
        // Without a default namespace an unprefixed name is in no namespace and stays as written.
        if (prefix.empty()) return std::string(local);
        throw std::runtime_error("undeclared prefix '" + prefix + "' in '" + std::string(qname) + "'");
    }
    const std::string_view uri = View(ns->href);
    std::string name;
    if (uri == kSchemaNamespace) name = "xsd:";
    else if (uri == kEncodingNamespace) name = "soapenc:";
    else if (uri == kServiceNamespace) name = "service:";
    else name.append("{").append(uri).append("}");
    return name.append(local);
}

bool IsNil(const xmlNode* node)
{
    const auto nil = Attribute(node, "nil", kInstanceNamespace);
    return nil && (*nil == "true" || *nil == "1");
}

// Holds pointers into the parsed document, which must therefore outlive it. Only elements below
// the root passed in are indexed, so an href can reach any id inside the Body but none outside it.
class Decoder {
public:
    explicit Decoder(const xmlNode* root) { Index(root); }

    SoapRecord Record(const xmlNode* accessor, int depth = 0) const
    {
        // Depth grows by one for each array entered. An item whose href leads back to an enclosing
        // record would recurse without end; this stops it once depth reaches 17.
        if (depth > kMaxDepth) throw std::runtime_error("records nested too deep (a reference cycle?)");
        SoapRecord record;
        // A nil accessor has no record to follow, so only the flag is set and the other fields
        // stay empty.
        if (IsNil(accessor)) {
            record.nil = true;
            return record;
        }
        const xmlNode* element = Resolve(accessor);
        record.element = LocalName(element);
        record.elementNamespace = NamespaceOf(element);
        record.id = Attribute(element, "id").value_or("");
        // The type is resolved at the referenced element, not the accessor, since the prefixes in
        // scope can differ between the two.
        if (const auto type = Attribute(element, "type", kInstanceNamespace)) record.type = ResolvedName(element, *type);
        for (const xmlNode* child : ElementChildren(element))
            record.properties.emplace_back(std::string(LocalName(child)), Value(child, depth));
        return record;
    }

private:
    void Index(const xmlNode* node)
    {
        for (const xmlNode* child : ElementChildren(node)) {
            // Keys carry the leading "#" so that an href such as "#id0" can be looked up
            // unchanged. When an id occurs twice, emplace keeps the first element in document
            // order.
            if (const auto id = Attribute(child, "id")) ids_.emplace("#" + *id, child);
            Index(child);
        }
    }

    // Follows a single href; an element without one stands for itself.
    const xmlNode* Resolve(const xmlNode* accessor) const
    {
        const auto href = Attribute(accessor, "href");
        if (!href) return accessor;
        const auto found = ids_.find(*href);
        if (found == ids_.end())
            throw std::runtime_error("<" + std::string(LocalName(accessor)) + " href=\"" + *href +
                                     "\"> refers to no element");
        return found->second;
    }

    SoapValue Value(const xmlNode* property, int depth) const
    {
        const xmlNode* element = Resolve(property);
        SoapValue value;
        value.nil = IsNil(element);
        if (const auto type = Attribute(element, "type", kInstanceNamespace)) value.type = ResolvedName(element, *type);
        value.text = Content(element);
        // The comparison works whatever prefix the request used, because ResolvedName has already
        // replaced it with the fixed one. Other types with child elements are not descended into
        // and show up only as joined text.
        if (value.type == "soapenc:Array") {
            if (const auto arrayType = Attribute(element, "arrayType", kEncodingNamespace))
                value.arrayType = ResolvedName(element, *arrayType);
            for (const xmlNode* item : ElementChildren(element)) value.items.push_back(Record(item, depth + 1));
        }
        return value;
    }

    std::map<std::string, const xmlNode*, std::less<>> ids_;
};

} // namespace

std::vector<std::string> SoapRecord::Names() const
{
    std::vector<std::string> names;
    for (const auto& [name, value] : properties) names.push_back(name);
    return names;
}

// Returns the first property of that name. The reference points into this record and is valid only
// as long as its properties are left alone.
const SoapValue& SoapRecord::Get(std::string_view name) const
{
    for (const auto& [n, value] : properties)
        if (n == name) return value;
    throw std::out_of_range("record " + type + " has no property " + std::string(name));
}

DecodedRequest DecodeSoapRequest(std::string_view body)
{
    // The flags forbid network access while parsing and keep libxml2 from printing its messages; a
    // malformed body shows up as a null document.
    const Doc doc(xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) throw std::runtime_error("the request is not well-formed XML");
    const xmlNode* envelope = xmlDocGetRootElement(doc.get());
    if (!envelope || LocalName(envelope) != "Envelope" || NamespaceOf(envelope) != kEnvelopeNamespace)
        throw std::runtime_error("the document element is no SOAP 1.1 Envelope");

    const xmlNode* soapBody = nullptr;
    for (const xmlNode* child : ElementChildren(envelope))
        if (LocalName(child) == "Body" && NamespaceOf(child) == kEnvelopeNamespace) soapBody = child;
    if (!soapBody) throw std::runtime_error("the Envelope has no Body");
    const auto entries = ElementChildren(soapBody);
    if (entries.empty()) throw std::runtime_error("the Body is empty");

    // The index covers the whole Body, not just the operation, because multi-reference elements
    // usually stand beside the operation as its siblings.
    const Decoder decoder(soapBody);
    const xmlNode* operation = entries.front();
    DecodedRequest request;
    request.operation = LocalName(operation);
    request.operationNamespace = NamespaceOf(operation);
    for (const xmlNode* accessor : ElementChildren(operation)) {
        // Every accessor is listed by name, but only in0 and in1 are decoded.
        request.accessors.emplace_back(LocalName(accessor));
        if (LocalName(accessor) == "in0") request.in0 = decoder.Record(accessor);
        else if (LocalName(accessor) == "in1") request.in1 = decoder.Record(accessor);
    }
    return request;
}

} // namespace testsupport
