// The authorizer's path and a small description of it, as the loopback
// servers of the tests serve them.
#pragma once

namespace testsupport {

inline constexpr char kServicePath[] = "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";
inline constexpr char kServiceDescription[] =
    "<wsdl:definitions><wsdl:service name=\"ServicoSolicitacaoWSService\">"
    "<wsdl:port name=\"ServicoSolicitacaoWS\"/></wsdl:service></wsdl:definitions>";

} // namespace testsupport
