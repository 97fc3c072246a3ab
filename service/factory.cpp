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

std::shared_ptr<ServicoSolicitacaoWS> ObtemServicoSolicitacaoWS(ServiceOptions options)
{
    std::string addr = options.address.empty() ? EnderecoServico(options.homologacao, options.useWSDL)
                                               : std::move(options.address);
    // A new proxy is held only here until the contract's reference takes it
    // over; if obtaining the contract fails, it goes with this local.
    std::shared_ptr<soap::THTTPRIO> rio = options.httpRio ? std::move(options.httpRio) : soap::THTTPRIO::Create();

    soap::THTTPReqResp& node = rio->HTTPWebNode();
    node.SecureProtocols(options.protocols);
    node.Abort(std::move(options.abort));
    node.OnExchange(std::move(options.onExchange));
    // Empty leaves a given proxy's own choice, which is the system store
    // unless a test set its CA.
    if (!options.caFile.empty()) node.Settings().caFile = std::move(options.caFile);

    std::shared_ptr<ServicoSolicitacaoWS> result = rio->As<ServicoSolicitacaoWS>();
    if (!options.useWSDL) {
        rio->URL(addr);
    } else {
        rio->WSDLLocation(addr);
        rio->Service("ServicoSolicitacaoWSService");
        rio->Port("ServicoSolicitacaoWS");
    }
    return result;
}

} // namespace wsfarmaciapopular
