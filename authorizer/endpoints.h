// Where the service is, in one place: its namespace, its two hosts and the
// path on them, the names its description gives it, and the address a call
// or a diagnosis uses.
#pragma once

#include <string>
#include <string_view>

namespace authorizer {

inline constexpr std::string_view ServiceNamespace = "http://service.datasus.org/";
inline constexpr std::string_view ProductionHost = "farmaciapopular-autorizador.saude.gov.br";
inline constexpr std::string_view HomologationHost = "farmaciapopular-autorizador-hmg.saude.gov.br";
inline constexpr std::string_view ServicePath = "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";
// The service's name, as its description and its path say it, and the
// name of the description's service element that holds it.
inline constexpr std::string_view kServiceName = "ServicoSolicitacaoWS";
inline constexpr std::string_view kDescribedServiceName = "ServicoSolicitacaoWSService";

// The address given; when none is, the built-in one on the homologation host,
// or on the production host.
std::string ServiceAddress(const std::string& given, bool homologation);
// Where the description of the service at this address is: "<address>?wsdl",
// or "&wsdl" after a query the address already has; a fragment is dropped.
std::string DescriptionAddress(std::string address);

} // namespace authorizer
