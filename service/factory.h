// ObtemServicoSolicitacaoWS: makes or takes a proxy, points it at an
// endpoint, restricts its secure protocols and hands back the contract.
#pragma once

#include <memory>
#include <string>

#include "service/contract.h"
#include "service/soap/rio.h"

namespace wsfarmaciapopular {

// The address of the service on a host, and of its description.
std::string EnderecoServico(bool homologacao, bool wsdl);

// A given proxy stays the caller's and is configured, never freed; a new one
// lives as long as the returned reference.
std::shared_ptr<ServicoSolicitacaoWS> ObtemServicoSolicitacaoWS(bool homologacao, bool ssl2, bool ssl3, bool tls1,
                                                                 bool tls11, bool tls12, bool useWSDL,
                                                                 std::string addr = {},
                                                                 std::shared_ptr<soap::THTTPRIO> httpRio = nullptr);

} // namespace wsfarmaciapopular
