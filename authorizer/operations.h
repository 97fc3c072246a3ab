// The authorizer's five operations. Each is one call: the request record and
// the credentials written as the service expects them, posted over HTTPS to
// the address the options give, and the reply read into its record.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "authorizer/records.h"
#include "base/tls_versions.h"
#include "base/abort_signal.h"
#include "base/exchange_record.h"
#include "net/http_exchange.h"

namespace authorizer {

// How one call reaches the service.
struct ServiceOptions {
    bool homologation = true;     // the homologation host; the production host otherwise
    tls::VersionSet protocols;    // empty: the TLS library's defaults
    bool useDescription = false;  // find the address in the service description
    std::string address;          // empty: the built-in endpoint (see authorizer/endpoints.h); with
                                  // useDescription, the description's address
    // The certificates (PEM) that vouch for the server, for a stand-in
    // service with a private CA; empty: the system trust store.
    std::string caFile;
    // The exchange's waits (tests shorten them); caFile, when set, takes
    // the place of the one here.
    net::TransportSettings transport;
    // When raised, the call in flight ends at once with base::AbortError.
    std::shared_ptr<const base::AbortSignal> abort;
    // Given the record of each exchange the call makes, once it is over
    // (for a run's transcript); empty: nothing is recorded.
    base::ExchangeObserver onExchange;
};

// Each returns the reply's record, none when the reply carries none, or
// throws the codec's or the exchange's errors (authorizer/errors.h tells them
// apart for the layers above).

// executarSolicitacao: asks to authorize a sale.
std::optional<AutorizacaoDTO> RequestAuthorization(const SolicitacaoDTO& request,
                                                   const UsuarioFarmaciaDTO& credentials,
                                                   const ServiceOptions& options);
// confirmarAutorizacao: confirms an authorized sale.
std::optional<ConfirmacaoAutorizacaoDTO> ConfirmAuthorization(const ConfirmacaoDTO& confirmation,
                                                              const UsuarioFarmaciaDTO& credentials,
                                                              const ServiceOptions& options);
// confirmarRecebimento: confirms that the buyer received the medicine.
std::optional<ConfirmacaoRecebimentoDTO> ConfirmReceipt(const RecebimentoDTO& receipt,
                                                        const UsuarioFarmaciaDTO& credentials,
                                                        const ServiceOptions& options);
// pesquisarAutorizacoes: lists the authorizations of a period.
std::optional<RetornoPesquisaDTO> SearchAuthorizations(const PesquisaDTO& search,
                                                       const UsuarioFarmaciaDTO& credentials,
                                                       const ServiceOptions& options);
// executarEstorno: reverses a sale.
std::optional<ConfirmacaoEstornoDTO> ReverseSale(const EstornoDTO& reversal, const UsuarioFarmaciaDTO& credentials,
                                                 const ServiceOptions& options);

} // namespace authorizer
