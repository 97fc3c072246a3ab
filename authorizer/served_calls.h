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
    // The operation element's name as the call spelt it: the service's stack
    // also takes the name with its first letter's case changed, and answers
    // in the same spelling.
    std::string operationName;
    UsuarioFarmaciaDTO credentials; // in1
    CallRequest request;            // in0, of the operation's record
    // The request written again with every password as "********", for the
    // stand-in's record of the exchange; empty when not asked for.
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

// The fault codes the service's stack uses: the call was at fault, the
// service, or the service's stack while reading the call's values.
inline constexpr std::string_view kClientFault = "soapenv:Client";
inline constexpr std::string_view kServerFault = "soapenv:Server";
inline constexpr std::string_view kServerUserFault = "soapenv:Server.userException";

// A body that is no call of the service: not XML, a DTD, no operation, an
// operation the service lacks, a missing or malformed record. The message
// says which, for the fault's text.
class UnreadableCall : public base::Error {
public:
    // stackWords: the message is the fault text the service's own stack
    // gives such a call, to be sent as it is.
    UnreadableCall(const std::string& message, std::string operation, std::string_view faultCode = kClientFault,
                   bool stackWords = false)
        : base::Error(message), operation_(std::move(operation)), faultCode_(faultCode), stackWords_(stackWords) {}
    // The operation element's name; empty when the body named none.
    const std::string& Operation() const { return operation_; }
    std::string_view FaultCode() const { return faultCode_; }
    bool InStackWords() const { return stackWords_; }

private:
    std::string operation_;
    std::string_view faultCode_;
    bool stackWords_;
};

// How a call is read: as the service's own SOAP stack does, or leniently.
enum class Strictness { AsServiceStack, Lenient };

// Whether ReceivedCall::recorded is written: a tenth of a call's reading,
// paid only where the exchanges are recorded.
enum class MaskedCopy { Written, Skipped };

// AsServiceStack reads the call as the service's own SOAP stack (Apache
// Axis 1) does: the strict points of soap::Strictness, refused with that
// stack's fault code and text; the operation element's namespace not
// looked at, its name's first letter in either case; the parameters by
// name or else by position, more than two refused. Lenient: fields by
// name, anything else ignored, the operation by its exact name and
// namespace. Throws UnreadableCall.
ReceivedCall ReadCall(std::string_view body, Strictness strictness = Strictness::AsServiceStack,
                      MaskedCopy copy = MaskedCopy::Written);

// The reply to the operation whose record it is, its response element
// named after operationName (the operation's own name when empty).
std::string WriteCallReply(const CallReply& reply, std::string_view operationName = {});
// A SOAP fault as the service sends it (with HTTP status 500); what XML
// cannot carry of the text is written as '?'.
std::string WriteCallFault(std::string_view faultCode, std::string_view faultString);

} // namespace authorizer
