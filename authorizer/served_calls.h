// The service's side of the five operations, for a stand-in: a request body
// read into its operation, credentials and request record, and the reply
// record or fault written back as the service's Java stack writes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "authorizer/records.h"
#include "base/error.h"

namespace authorizer {

// The five operations, in the order of the variants below.
enum class Operation { RequestAuthorization, ConfirmAuthorization, ConfirmReceipt, SearchAuthorizations, ReverseSale };

// executarSolicitacao, confirmarAutorizacao, confirmarRecebimento,
// pesquisarAutorizacoes, executarEstorno.
std::string_view WireName(Operation operation);
std::optional<Operation> OperationNamed(std::string_view wireName);

// An operation's request record (in0) and reply record, at the index of the
// operation.
using CallRequest = std::variant<SolicitacaoDTO, ConfirmacaoDTO, RecebimentoDTO, PesquisaDTO, EstornoDTO>;
using CallReply =
    std::variant<AutorizacaoDTO, ConfirmacaoAutorizacaoDTO, ConfirmacaoRecebimentoDTO, RetornoPesquisaDTO,
                 ConfirmacaoEstornoDTO>;

struct ReceivedCall {
    Operation operation;
    UsuarioFarmaciaDTO credentials; // in1
    CallRequest request;            // in0, of the operation's record
    // The request written again with every password as "********", for the
    // stand-in's record of the exchange.
    std::string recorded;
    // The size of the body it was read from: what a reply may echo of it
    // is bounded by that.
    std::size_t bodyBytes = 0;
};

// The CNPJ a request carries (nuCnpj); empty for the confirmations.
std::string_view CnpjIn(const CallRequest& request);
// The authorization number a request names (nuAutorizacao); empty for
// executarSolicitacao and pesquisarAutorizacoes.
std::string_view AuthorizationIn(const CallRequest& request);

// A body that is no call of the service: not XML, a DTD, no operation, an
// operation the service lacks, a missing or malformed record. The message
// says which, for the fault's text.
class UnreadableCall : public base::Error {
public:
    UnreadableCall(const std::string& message, std::string operation)
        : base::Error(message), operation_(std::move(operation)) {}
    // The operation element's name; empty when the body named none.
    const std::string& Operation() const { return operation_; }

private:
    std::string operation_;
};

// Throws UnreadableCall.
ReceivedCall ReadCall(std::string_view body);

// The reply to the operation whose record it is.
std::string WriteCallReply(const CallReply& reply);
// A SOAP fault as the service sends it (with HTTP status 500); what XML
// cannot carry of the text is written as '?'.
std::string WriteCallFault(std::string_view faultCode, std::string_view faultString);

// The fault codes the service's stack uses: the call was at fault, or the
// service.
inline constexpr std::string_view kClientFault = "soapenv:Client";
inline constexpr std::string_view kServerFault = "soapenv:Server";

} // namespace authorizer
