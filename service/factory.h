// ObtemServicoSolicitacaoWS: makes or takes a proxy, points it at an
// endpoint, restricts its secure protocols and hands back the contract.
#pragma once

#include <memory>
#include <string>

#include "service/contract.h"
#include "service/soap/abort_signal.h"
#include "service/soap/exchange_record.h"
#include "service/soap/rio.h"

namespace wsfarmaciapopular {

using TlsVersion = soap::THTTPSecureProtocol;
using TlsVersions = soap::THTTPSecureProtocols;

// Every version the TLS library speaks, TLS 1.3 included: the later phases
// allow them all, so a server that takes any one of them is reached. (SSL 2.0
// and 3.0 are not among them.)
inline TlsVersions AllTlsVersions()
{
    return {TlsVersion::TLS1, TlsVersion::TLS11, TlsVersion::TLS12, TlsVersion::TLS13};
}

struct ServiceOptions {
    bool homologacao = true;     // the homologation host; the production host otherwise
    TlsVersions protocols;       // empty: the TLS library's defaults
    bool useWSDL = false;        // find the address in the service description
    std::string address;         // empty: the built-in endpoint
    // The certificates (PEM) that vouch for the server, for a stand-in
    // service with a private CA; empty: the system trust store.
    std::string caFile;
    // A given proxy stays the caller's and is configured, never freed; a
    // new one lives as long as the returned reference.
    std::shared_ptr<soap::THTTPRIO> httpRio;
    // When raised, the call in flight ends at once with soap::EAborted.
    std::shared_ptr<const soap::AbortSignal> abort;
    // Given the record of each exchange the proxy makes, once it is over
    // (for a run's transcript); empty: nothing is recorded.
    soap::ExchangeObserver onExchange;
};

// The address of the service on a host, and of its description.
std::string EnderecoServico(bool homologacao, bool wsdl);

std::shared_ptr<ServicoSolicitacaoWS> ObtemServicoSolicitacaoWS(ServiceOptions options);

} // namespace wsfarmaciapopular
