// The service's description: the program's own lookup finds the address in
// it, and it holds together, every name it refers to defined in it (what a
// SOAP toolkit generating a client from it needs; tests/tools/described_client.py
// has one do so).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "authorizer/endpoints.h"
#include "authorizer/service_description.h"
#include "soap/wsdl_endpoint.h"

namespace {

using testing::UnorderedElementsAre;

// libxml2 hands out plain C pointers, each kind with its own release function. These deleters let
// std::unique_ptr call the matching one, so a failed check or an early return frees what was made.
struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ContextFree {
    void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
};
struct ObjectFree {
    void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};
// xmlNodeGetContent allocates its text for the caller, who must give it back through xmlFree.
struct XmlFree {
    void operator()(xmlChar* s) const { xmlFree(s); }
};

// The description parsed, asked with XPath (prefixes w: WSDL, s: its SOAP
// binding, x: XML Schema).
class Description {
public:
    // XML_PARSE_NONET keeps the parser from fetching anything over the network. Text that is not
    // well formed leaves both members empty, so a caller checks Parsed() before asking for
    // Values().
    explicit Description(const std::string& text)
        : doc_(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET))
    {
        if (!doc_) return;
        context_.reset(xmlXPathNewContext(doc_.get()));
        // XPath 1.0 has no default namespace: a name without a prefix matches only elements in no
        // namespace. Each expression therefore needs one of these prefixes, whatever prefixes the
        // document itself uses.
        xmlXPathRegisterNs(context_.get(), BAD_CAST "w", BAD_CAST "http://schemas.xmlsoap.org/wsdl/");
        xmlXPathRegisterNs(context_.get(), BAD_CAST "s", BAD_CAST "http://schemas.xmlsoap.org/wsdl/soap/");
        xmlXPathRegisterNs(context_.get(), BAD_CAST "x", BAD_CAST "http://www.w3.org/2001/XMLSchema");
    }
    bool Parsed() const { return doc_ != nullptr; }

    // The values of the attributes the expression selects, each with the
    // namespace its prefix stands for where the value is a QName.
    std::vector<std::string> Values(const char* xpath, bool qualified = false) const
    {
        std::vector<std::string> values;
        std::unique_ptr<xmlXPathObject, ObjectFree> found(xmlXPathEvalExpression(BAD_CAST xpath, context_.get()));
        // An expression that cannot be evaluated gives an empty list, just as one that selects
        // nothing does. Callers that need a match must check for it.
        if (!found || !found->nodesetval) return values;
        for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
            xmlNode* attribute = found->nodesetval->nodeTab[i];
            std::unique_ptr<xmlChar, XmlFree> text(xmlNodeGetContent(attribute));
            std::string value = reinterpret_cast<const char*>(text.get());
            // A prefix means what the declarations in scope at its element say, so the lookup
            // starts at the element that carries the attribute.
            if (qualified) value = Qualified(attribute->parent, value);
            values.push_back(value);
        }
        return values;
    }

private:
    static std::string Qualified(xmlNode* element, const std::string& name)
    {
        const auto colon = name.find(':');
        const std::string prefix = colon == std::string::npos ? "" : name.substr(0, colon);
        xmlNs* ns = xmlSearchNs(element->doc, element, prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
        std::string qualified = "{";
        if (ns) qualified += reinterpret_cast<const char*>(ns->href);
        qualified += '}';
        qualified.append(name, colon == std::string::npos ? 0 : colon + 1);
        return qualified;
    }

    // Declared before context_, which points into it: members are destroyed in reverse order, so
    // the context goes first.
    std::unique_ptr<xmlDoc, DocFree> doc_;
    std::unique_ptr<xmlXPathContext, ContextFree> context_;
};

// Writes a name in the same "{namespace}local" form as Description::Qualified, so definitions and
// references compare as plain strings.
std::string InService(const std::string& name) { return "{" + std::string(authorizer::ServiceNamespace) + "}" + name; }

std::set<std::string> InService(const std::vector<std::string>& names)
{
    std::set<std::string> qualified;
    for (const std::string& name : names) qualified.insert(InService(name));
    return qualified;
}

// The second address carries &, <, > and both quotes, which XML must escape. It comes back equal
// only if writing the description and reading it undo each other exactly.
TEST(ServiceDescription, ItsAddressIsTheOneGivenAsTheProgramLooksItUp)
{
    for (const std::string address : {"https://127.0.0.1:8443/farmaciapopular-autorizador/services/ServicoSolicitacaoWS",
                                      "https://localhost:1/s?a=1&b=<2>\"'"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(soap::EndpointFromWSDL(authorizer::ServiceDescription(address), authorizer::kDescribedServiceName,
                                         authorizer::kServiceName),
                  address);
    }
}

TEST(ServiceDescription, EveryNameItRefersToIsDefinedInIt)
{
    const Description wsdl(authorizer::ServiceDescription("https://127.0.0.1:8443/x"));
    ASSERT_TRUE(wsdl.Parsed());

    EXPECT_THAT(wsdl.Values("/w:definitions/@targetNamespace"), testing::ElementsAre(authorizer::ServiceNamespace));
    const std::vector<std::string> operations = wsdl.Values("//w:portType/w:operation/@name");
    EXPECT_THAT(operations, UnorderedElementsAre("executarSolicitacao", "confirmarAutorizacao", "confirmarRecebimento",
                                                 "executarEstorno", "pesquisarAutorizacoes"));
    // The binding has to repeat the port type's operations, each exactly once, in whatever order.
    EXPECT_THAT(wsdl.Values("//w:binding/w:operation/@name"), UnorderedElementsAre(operations[0], operations[1],
                                                                                  operations[2], operations[3],
                                                                                  operations[4]));

    // Types: the schema's own, XML Schema's built-ins and soapenc:Array.
    std::set<std::string> types = InService(wsdl.Values("//x:schema/x:complexType/@name"));
    // Listed by hand: a description that starts to use another built-in type fails below until the
    // type is added here.
    for (const char* builtIn : {"string", "double", "int", "dateTime"})
        types.insert(std::string("{http://www.w3.org/2001/XMLSchema}") + builtIn);
    types.insert("{http://schemas.xmlsoap.org/soap/encoding/}Array");
    std::vector<std::string> typeRefs;
    // An arrayType value ends in its dimensions, so "tns:X[]" is cut at the bracket to "tns:X"
    // before the comparison. A reference without a bracket is kept whole, since find then gives
    // npos.
    for (const char* xpath : {"//x:element/@type", "//w:part/@type", "//x:extension/@base", "//x:restriction/@base",
                              "//x:attribute/@w:arrayType"})
        for (const std::string& ref : wsdl.Values(xpath, true)) typeRefs.push_back(ref.substr(0, ref.find('[')));
    // Each row pairs the names defined with the references that must be among them, following the
    // chain from port to binding to port type to message, and from parts and elements to types.
    const std::pair<const std::set<std::string>, std::vector<std::string>> defined[] = {
        {types, typeRefs},
        {InService(wsdl.Values("//w:message/@name")), wsdl.Values("//w:portType//@message", true)},
        {InService(wsdl.Values("//w:portType/@name")), wsdl.Values("//w:binding/@type", true)},
        {InService(wsdl.Values("//w:binding/@name")), wsdl.Values("//w:port/@binding", true)},
    };
    for (const auto& [names, refs] : defined) {
        // An empty list would pass the loop below without checking anything, for instance after a
        // change to an expression.
        EXPECT_FALSE(refs.empty());
        for (const std::string& ref : refs) EXPECT_TRUE(names.contains(ref)) << ref << " is not defined";
    }
    // The checks above would still pass if a type and all references to it disappeared together,
    // so these are asked for by name.
    for (const char* type : {"ArrayOfMedicamentoDTO", "ArrayOfItemPesquisaDTO", "UsuarioFarmaciaDTO"})
        EXPECT_TRUE(types.contains(InService(type))) << type;

    // RPC/encoded, every body in the service's namespace.
    EXPECT_THAT(wsdl.Values("//s:binding/@style"), testing::ElementsAre("rpc"));
    EXPECT_THAT(wsdl.Values("//s:body/@use"), testing::Each("encoded"));
    EXPECT_THAT(wsdl.Values("//s:body/@namespace"), testing::Each(std::string(authorizer::ServiceNamespace)));
    // Each() also accepts an empty list, so the count is what gives the two checks above their
    // weight: five operations with two bodies each make 10.
    EXPECT_EQ(wsdl.Values("//s:body/@use").size(), 10u);
}

} // namespace
