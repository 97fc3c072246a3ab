// Built-in values of the binding: the service's namespace and its hosts.
#pragma once

#include <string_view>

namespace authorizer {

inline constexpr std::string_view ServiceNamespace = "http://service.datasus.org/";
inline constexpr std::string_view ProductionHost = "farmaciapopular-autorizador.saude.gov.br";
inline constexpr std::string_view HomologationHost = "farmaciapopular-autorizador-hmg.saude.gov.br";
inline constexpr std::string_view ServicePath = "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";

} // namespace authorizer
