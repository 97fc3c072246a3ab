/*
 * Carries out the service's operations over one shared path. Each public function picks a reply
 * type and an operation name and passes them to Call, which runs Exchange and adds the service's
 * reason to certain transport errors. Exchange sets up a client of its own for each call, settles
 * the address, writes the request, sends it and reads the reply.
 */
#include "authorizer/operations.h"

#include <string_view>

#include "base/wipe.h"

#include "authorizer/endpoints.h"
#include "net/errors.h"
#include "soap/message_reader.h"
#include "soap/message_writer.h"
#include "soap/wsdl_endpoint.h"

namespace authorizer {
namespace {

template <class Reply, class Request>
std::optional<Reply> Exchange(std::string_view operation, const Request& request,
                              const UsuarioFarmaciaDTO& credentials, const ServiceOptions& options)
{
    net::HttpExchange exchange;
    exchange.SecureProtocols(options.protocols);
    exchange.Abort(options.abort);
    exchange.OnExchange(options.onExchange);
    exchange.Settings() = options.transport;
    // Must follow the assignment of the whole settings above, which would overwrite it. An empty
    // caFile leaves the one in options.transport in force.
    if (!options.caFile.empty()) exchange.Settings().caFile = options.caFile;
    exchange.SOAPAction("");

    std::string address = ServiceAddress(options.address, options.homologation);
    // The description is fetched through the same client and protocol set;
    // an address given is the description's own.
    if (options.useDescription) {
        if (options.address.empty()) address = DescriptionAddress(address);
        // The endpoint named in the description replaces the address it was fetched from, so the
        // request may go to a different URL from the one configured.
        address = soap::EndpointFromWSDL(exchange.Get(address), kDescribedServiceName, kServiceName);
    }
    exchange.URL(std::move(address));

    soap::WrittenRequest written = soap::WriteRequest(operation, ServiceNamespace, request, credentials);
    // The wire bytes hold the passwords: wiped once the exchange is over,
    // however it ended.
    const struct WipeWire {
        // A reference to the buffer inside written. Being declared after written, the guard is
        // destroyed first, so the buffer still exists when it is wiped, also when Execute or
        // ReadReply throws.
        std::string& wire;
        ~WipeWire() { text::Wipe(wire); }
    } wipe{written.wire};
    return soap::ReadReply<Reply>(exchange.Execute({written.wire, written.recorded}));
}

// Reply appears only in the return type and cannot be deduced, so callers name it; Request follows
// from the argument.
template <class Reply, class Request>
std::optional<Reply> Call(std::string_view operation, const Request& request, const UsuarioFarmaciaDTO& credentials,
                          const ServiceOptions& options)
{
    try {
        return Exchange<Reply>(operation, request, credentials, options);
    } catch (net::TransportError& e) {
        // The service sends its faults with status 500: its reason goes with
        // the error's facts, while the error's text names the status alone.
        if (e.Facts().reply == base::ReplyProblem::ErrorStatus)
            e.Facts().faultString = soap::FaultMessageIn(e.ReplyBody());
        // Rethrows the same object, caught by non-const reference, so the faultString added above
        // travels with it and CallFailureOf can copy it out with the other facts.
        throw;
    }
}

} // namespace

// The operation name is a plain string that the compiler cannot check against the request and
// reply types; the three must be changed together.
std::optional<AutorizacaoDTO> RequestAuthorization(const SolicitacaoDTO& request,
                                                   const UsuarioFarmaciaDTO& credentials,
                                                   const ServiceOptions& options)
{
    return Call<AutorizacaoDTO>("executarSolicitacao", request, credentials, options);
}

std::optional<ConfirmacaoAutorizacaoDTO> ConfirmAuthorization(const ConfirmacaoDTO& confirmation,
                                                              const UsuarioFarmaciaDTO& credentials,
                                                              const ServiceOptions& options)
{
    return Call<ConfirmacaoAutorizacaoDTO>("confirmarAutorizacao", confirmation, credentials, options);
}

std::optional<ConfirmacaoRecebimentoDTO> ConfirmReceipt(const RecebimentoDTO& receipt,
                                                        const UsuarioFarmaciaDTO& credentials,
                                                        const ServiceOptions& options)
{
    return Call<ConfirmacaoRecebimentoDTO>("confirmarRecebimento", receipt, credentials, options);
}

std::optional<RetornoPesquisaDTO> SearchAuthorizations(const PesquisaDTO& search,
                                                       const UsuarioFarmaciaDTO& credentials,
                                                       const ServiceOptions& options)
{
    return Call<RetornoPesquisaDTO>("pesquisarAutorizacoes", search, credentials, options);
}

// Failures leave here as exceptions, as in the other operations; CallFailureOf turns those of the
// exchange and the codec into a kind and its facts.
std::optional<ConfirmacaoEstornoDTO> ReverseSale(const EstornoDTO& reversal, const UsuarioFarmaciaDTO& credentials,
                                                 const ServiceOptions& options)
{
    return Call<ConfirmacaoEstornoDTO>("executarEstorno", reversal, credentials, options);
}

} // namespace authorizer
