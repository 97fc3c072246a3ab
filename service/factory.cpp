#include "service/factory.h"

#include "service/endpoints.h"

namespace wsfarmaciapopular {

std::string EnderecoServico(bool homologacao, bool wsdl)
{
    std::string address = "https://";
    address += homologacao ? HostHomologacao : HostProducao;
    address += PathServico;
    if (wsdl) address += "?wsdl";
    return address;
}

std::shared_ptr<ServicoSolicitacaoWS> ObtemServicoSolicitacaoWS(bool homologacao, bool ssl2, bool ssl3, bool tls1,
                                                                 bool tls11, bool tls12, bool useWSDL,
                                                                 std::string addr,
                                                                 std::shared_ptr<soap::THTTPRIO> httpRio)
{
    if (addr.empty()) addr = EnderecoServico(homologacao, useWSDL);
    // A new proxy is held only here until the contract's reference takes it
    // over; if obtaining the contract fails, it goes with this local.
    std::shared_ptr<soap::THTTPRIO> rio = httpRio ? std::move(httpRio) : soap::THTTPRIO::Create();

    soap::THTTPReqResp& node = rio->HTTPWebNode();
    node.SecureProtocols({});
    using P = soap::THTTPSecureProtocol;
    const std::pair<bool, P> flags[] = {{ssl2, P::SSL2}, {ssl3, P::SSL3}, {tls1, P::TLS1}, {tls11, P::TLS11},
                                        {tls12, P::TLS12}};
    for (const auto& [allowed, protocol] : flags) {
        if (!allowed) continue;
        soap::THTTPSecureProtocols set = node.SecureProtocols();
        set.Include(protocol);
        node.SecureProtocols(set);
    }

    std::shared_ptr<ServicoSolicitacaoWS> result = rio->As<ServicoSolicitacaoWS>();
    if (!useWSDL) {
        rio->URL(addr);
    } else {
        rio->WSDLLocation(addr);
        rio->Service("ServicoSolicitacaoWSService");
        rio->Port("ServicoSolicitacaoWS");
    }
    return result;
}

} // namespace wsfarmaciapopular
