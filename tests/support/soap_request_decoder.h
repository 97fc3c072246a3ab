// Decodes a SOAP 1.1 RPC/encoded request the way the authorizer's side reads
// it: the operation, its accessors, and the records behind in0 and in1 with
// every property, multi-reference elements and array items resolved through
// their hrefs.
//
//   const DecodedRequest r = DecodeSoapRequest(body);
//   r.operation                                        // "executarEstorno"
//   r.in0.Text("nuCnpj")                               // "12345678000195"
//   r.in0.Items("arrMedicamentoDTO")[0].Text("qtDevolvida")   // "30"
//
// Qualified names are shown with fixed prefixes whatever the request used:
// "xsd:" for XML Schema, "soapenc:" for SOAP encoding, "service:" for the
// authorizer's namespace, "{uri}" for any other.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

inline constexpr std::string_view kServiceNamespace = "http://service.datasus.org/";

struct SoapRecord;

// One property element of a record.
struct SoapValue {
    std::string type;       // xsi:type, e.g. "xsd:double"; empty when absent
    bool nil = false;       // xsi:nil="true"
    std::string text;       // the element's text content
    std::string arrayType;  // arrays: soapenc:arrayType, e.g. "service:MedicamentoDTO[1]"
    std::vector<SoapRecord> items;  // arrays: the entries, each resolved
};

struct SoapRecord {
    std::string element;  // the record element's local name
    std::string elementNamespace;
    std::string type;     // xsi:type, e.g. "service:EstornoDTO"
    std::string id;       // the id attribute the reference resolved to; empty when inline
    bool nil = false;     // the accessor itself was xsi:nil
    std::vector<std::pair<std::string, SoapValue>> properties;  // in document order

    std::vector<std::string> Names() const;
    // Throws std::out_of_range naming the property when the record has none
    // of that name.
    const SoapValue& Get(std::string_view name) const;
    const std::string& Text(std::string_view name) const { return Get(name).text; }
    const std::vector<SoapRecord>& Items(std::string_view name) const { return Get(name).items; }
};

struct DecodedRequest {
    std::string operation;  // local name of the Body's first element
    std::string operationNamespace;
    std::vector<std::string> accessors;  // the operation element's children, in order
    SoapRecord in0;
    SoapRecord in1;
    std::string error;  // set by a server that could not decode the request: why
};

// Throws std::runtime_error when the body is no SOAP 1.1 request of that
// shape: not well-formed, no Envelope or Body, an href to no element, an
// undeclared prefix.
DecodedRequest DecodeSoapRequest(std::string_view body);

} // namespace testsupport
