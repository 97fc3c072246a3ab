// Built-in values of the binding: the service's namespace and its hosts.
#pragma once

#include <string_view>

namespace wsfarmaciapopular {

inline constexpr std::string_view NamespaceServico = "http://service.datasus.org/";
inline constexpr std::string_view HostProducao = "farmaciapopular-autorizador.saude.gov.br";
inline constexpr std::string_view HostHomologacao = "farmaciapopular-autorizador-hmg.saude.gov.br";
inline constexpr std::string_view PathServico = "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";

} // namespace wsfarmaciapopular
