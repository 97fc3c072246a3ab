// A stand-in for the Farmácia Popular authorizer on 127.0.0.1: an HTTPS
// server that decodes every SOAP request it receives and answers each of the
// five operations as the Java service does (Apache Axis 1, RPC/encoded).
//
//   AuthorizerServer authorizer;
//   authorizer.Script("confirmarRecebimento", {.status = "01R", .message = "Cupom já confirmado"});
//   ... a proxy posts to authorizer.Url() ...
//   authorizer.Requests()[0].in0.Text("nuAutorizacao")
//
// An operation not scripted is approved. Replies echo what the request said
// where the service would (request, authorization and coupon numbers, the
// medicine lines' barcodes) and carry the fixed values below otherwise.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/soap_request_decoder.h"
#include "tests/support/tls_server.h"

namespace testsupport {

// What an approving pre-authorization grants, as the service prints it.
inline constexpr std::string_view kNuAutorizacao = "2024000123456789";
inline constexpr std::string_view kQtAutorizada = "30.0";
inline constexpr std::string_view kVlPrecoSubsidiadoPaciente = "0.99";
inline constexpr std::string_view kVlPrecoSubsidiadoMS = "12.34";
inline constexpr std::string_view kNoPessoa = "JOSÉ DA CONCEIÇÃO";
inline constexpr std::string_view kNuEstorno = "2024000987654321";

// Where a message, fault string or page takes Answer::quote.
inline constexpr std::string_view kQuote = "{quote}";

// How the authorizer answers one operation.
// Every member has an initializer, so a script may name only some of them.
struct Answer {
    std::string status{};      // the reply's status code: inAutorizacaoSolicitacao, codigoRetorno or inSituacaoEstorno
    std::string message{};     // its message: descMensagemErro or mensagemRetorno
    std::string lineStatus{};  // inAutorizacaoMedicamento of its medicine lines
    // A SOAP fault instead of a record, with this faultstring.
    std::optional<std::string> faultString{};
    int httpStatus = 200;
    // A page of this content type instead of a SOAP message, sent as it stands.
    std::optional<std::string> page{};
    std::string pageType{};
    // Spliced as it stands, markup and all, in place of every kQuote once the
    // reply is written: a text quoted back in whatever escaping the test picks.
    std::string quote{};

    static Answer Fault(int httpStatus, std::string faultString);
    static Answer Page(int httpStatus, std::string contentType, std::string body);
    // What an unscripted call of operation gets.
    static Answer Approval(std::string_view operation);
};

class AuthorizerServer {
public:
    explicit AuthorizerServer(TlsServerOptions options = {});
    AuthorizerServer(const AuthorizerServer&) = delete;
    AuthorizerServer& operator=(const AuthorizerServer&) = delete;

    // The service's endpoint on this server.
    std::string Url() const;

    // Every later call of operation gets this answer.
    void Script(std::string_view operation, Answer answer);

    // The requests received, decoded, in order; one that could not be decoded
    // carries the reason in its error and was answered with a fault.
    std::vector<DecodedRequest> Requests() const;
    // The same requests as they arrived.
    std::vector<ReceivedRequest> Raw() const { return server_.Requests(); }
    int Connections() const { return server_.Connections(); }

private:
    Reply Respond(const ReceivedRequest& request);
    static Reply Answering(const DecodedRequest& request, const Answer& answer);
    static Reply Quoting(Reply reply, const std::string& quote);

    mutable std::mutex mutex_;
    std::map<std::string, Answer, std::less<>> scripts_;
    std::vector<DecodedRequest> requests_;
    TlsServer server_;  // last: its threads are joined before the state above goes
};

} // namespace testsupport
