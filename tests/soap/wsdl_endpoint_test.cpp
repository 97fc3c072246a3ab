/*
 * Checks how a service's address is picked out of a WSDL description by service name and port name
 * together. One description, built so that either name alone would lead to a wrong address, serves
 * the lookups; the refusals expect a SoapConvertError instead of an empty result.
 */
#include <gtest/gtest.h>

#include "soap/errors.h"
#include "soap/wsdl_endpoint.h"

namespace {

// The wanted port name also stands under OutroService, which comes first, and the wanted service
// lists another port before the right one.
constexpr const char* kDescription = R"(<?xml version="1.0" encoding="UTF-8"?>
<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" xmlns:wsdlsoap="http://schemas.xmlsoap.org/wsdl/soap/"
    targetNamespace="http://service.datasus.org/">
  <wsdl:service name="OutroService">
    <wsdl:port name="ServicoSolicitacaoWS"><wsdlsoap:address location="https://wrong.example/"/></wsdl:port>
  </wsdl:service>
  <wsdl:service name="ServicoSolicitacaoWSService">
    <wsdl:port name="Outro"><wsdlsoap:address location="https://other.example/"/></wsdl:port>
    <wsdl:port binding="x" name="ServicoSolicitacaoWS">
      <wsdlsoap:address location="https://127.0.0.1:8443/services/ServicoSolicitacaoWS"/>
    </wsdl:port>
  </wsdl:service>
</wsdl:definitions>)";

TEST(WsdlEndpoint, TakesTheAddressOfTheNamedServiceAndPort)
{
    EXPECT_EQ(soap::EndpointFromWSDL(kDescription, "ServicoSolicitacaoWSService", "ServicoSolicitacaoWS"),
              "https://127.0.0.1:8443/services/ServicoSolicitacaoWS");
    EXPECT_EQ(soap::EndpointFromWSDL(kDescription, "OutroService", "ServicoSolicitacaoWS"), "https://wrong.example/");
}

TEST(WsdlEndpoint, RefusesWhatItCannotUse)
{
    EXPECT_THROW(soap::EndpointFromWSDL(kDescription, "ServicoSolicitacaoWSService", "Nenhum"),
                 soap::SoapConvertError);
    EXPECT_THROW(soap::EndpointFromWSDL("not xml", "a", "b"), soap::SoapConvertError);
    // Well-formed XML, but its root is not in the WSDL namespace.
    EXPECT_THROW(soap::EndpointFromWSDL("<definitions/>", "a", "b"), soap::SoapConvertError);
    EXPECT_THROW(soap::EndpointFromWSDL(R"(<!DOCTYPE d [<!ENTITY e "x">]><wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/"/>)",
                                        "a", "b"),
                 soap::SoapConvertError);
}

} // namespace
