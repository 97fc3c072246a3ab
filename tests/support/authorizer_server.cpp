/*
 * Plays the authorizer's side of each call: a request is decoded and recorded, an answer is
 * chosen, and the answer is turned into an HTTP reply. The server hands each request to Respond,
 * which uses the scripted answer for the operation or falls back to Answer::Approval. Answering
 * then picks a page, a fault or a result record, the record being built by Result from echoed and
 * fixed values. Quoting works last, on the finished body. Scripts and recorded requests are shared
 * between the test and the server's handler, so both are touched only under mutex_.
 */
#include "tests/support/authorizer_server.h"

#include <stdexcept>
#include <utility>

#include "tests/support/axis_reply.h"

namespace testsupport {
namespace {

// Used both to build Url() and to check the request target in Respond, so the two cannot drift
// apart.
constexpr std::string_view kPath = "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";

using F = AxisField;

// What the request said in that property: nil when it said nil or has no
// such property.
std::optional<std::string> Echo(const SoapRecord& record, std::string_view name)
{
    // The first property of that name decides. Text that is empty but not nil comes back as "", so
    // the reply carries an empty element instead of a nil one.
    for (const auto& [n, value] : record.properties)
        if (n == name) return value.nil ? std::nullopt : std::optional<std::string>(value.text);
    return std::nullopt;
}

// Apart from the barcode and the two statuses, each value is fixed. Numbers are passed as text so
// that they appear in the reply exactly as written here, "30.0" and not "30".
AxisRecord Line(std::optional<std::string> barcode, const std::string& lineStatus, const char* statusTransacao)
{
    return {"MedicamentoDTO",
            {F::String("coCodigoBarra", std::move(barcode)), F::String("dsUnidApresentacao", "COMPRIMIDO"),
             F::String("inAutorizacaoEstorno", std::nullopt), F::String("inAutorizacaoMedicamento", lineStatus),
             F::Double("qtAutorizada", std::string(kQtAutorizada)), F::Double("qtDevolvida", "0.0"),
             F::Double("qtEstornada", "0.0"), F::Double("qtPrescrita", "1.0"), F::Double("qtSolicitada", "30.0"),
             F::String("statusTransacao", statusTransacao),
             F::Double("vlPrecoSubsidiadoMS", std::string(kVlPrecoSubsidiadoMS)),
             F::Double("vlPrecoSubsidiadoPaciente", std::string(kVlPrecoSubsidiadoPaciente)),
             F::Double("vlPrecoSubsidiadoPacientePosEstorno", "0.0"), F::Double("vlPrecoVenda", "13.33"),
             F::Double("vlrSubsidiadoMSPosEstorno", "0.0"), F::Double("vlrTotalVendaPosEstorno", "0.0")}};
}

// One reply line for each line of the request, with its barcode.
F Lines(const SoapRecord& request, const Answer& answer, const char* statusTransacao)
{
    // Three entries in the request give three lines in the reply, all with the same
    // answer.lineStatus. A request without arrMedicamentoDTO gives an array of length zero, not a
    // nil field.
    std::vector<AxisRecord> lines;
    for (const auto& [name, value] : request.properties)
        if (name == "arrMedicamentoDTO")
            for (const SoapRecord& asked : value.items)
                lines.push_back(Line(Echo(asked, "coCodigoBarra"), answer.lineStatus, statusTransacao));
    return F::Array("arrMedicamentoDTO", "MedicamentoDTO", std::move(lines));
}

// One search result. Nearly all parameters are strings in a row, so two swapped arguments would
// still compile; check the order against the calls in Result. Only dtRecebimento may be absent,
// and it is then written as nil.
AxisRecord Hit(std::vector<std::string> barcodes, std::string coSolicitacao, std::string dtAutorizacao,
               std::optional<std::string> dtRecebimento, std::string dtSolicitacao, std::string nuAutorizacao,
               std::string nuCpf, std::string nuCrm, std::string nuCupomFiscal, std::string sgUfCrm)
{
    std::vector<AxisRecord> lines;
    // Search lines carry the fixed status "00S" and do not follow the answer's lineStatus.
    for (std::string& barcode : barcodes) lines.push_back(Line(std::move(barcode), "00S", "R"));
    return {"ItemPesquisaDTO",
            {F::Array("arrMedicamentoDTO", "MedicamentoDTO", std::move(lines)),
             F::String("coSolicitacaoFarmacia", std::move(coSolicitacao)),
             F::DateTime("dtAutorizacao", std::move(dtAutorizacao)),
             F::DateTime("dtRecebimento", std::move(dtRecebimento)),
             F::DateTime("dtSolicitacao", std::move(dtSolicitacao)), F::String("nuAutorizacao", std::move(nuAutorizacao)),
             F::String("nuCpf", std::move(nuCpf)), F::String("nuCrm", std::move(nuCrm)),
             F::String("nuCupomFiscal", std::move(nuCupomFiscal)), F::String("sgUfCrm", std::move(sgUfCrm))}};
}

// The result record of the operation; none for an operation the service
// does not have.
std::optional<AxisRecord> Result(const DecodedRequest& request, const Answer& answer)
{
    // The field names differ between operations for the same part of the answer: answer.status
    // goes out as inAutorizacaoSolicitacao, codigoRetorno or inSituacaoEstorno.
    const SoapRecord& in0 = request.in0;
    const std::string& op = request.operation;
    if (op == "executarSolicitacao")
        return AxisRecord{"AutorizacaoDTO",
                          {Lines(in0, answer, "S"), F::String("coSolicitacaoFarmacia", Echo(in0, "coSolicitacaoFarmacia")),
                           F::String("descMensagemErro", answer.message),
                           F::String("inAutorizacaoSolicitacao", answer.status),
                           F::String("noPessoa", std::string(kNoPessoa)),
                           F::String("nuAutorizacao", std::string(kNuAutorizacao))}};
    // Unlike the pre-authorization, which hands out the fixed kNuAutorizacao, this returns the
    // number the request sent, or nil if it sent none.
    if (op == "confirmarAutorizacao")
        return AxisRecord{"ConfirmacaoAutorizacaoDTO",
                          {Lines(in0, answer, "A"), F::String("coSolicitacaoFarmacia", Echo(in0, "coSolicitacaoFarmacia")),
                           F::String("descMensagemErro", answer.message),
                           F::String("inAutorizacaoSolicitacao", answer.status),
                           F::String("noPessoa", std::string(kNoPessoa)),
                           F::String("nuAutorizacao", Echo(in0, "nuAutorizacao")),
                           F::String("nuCupomFiscal", Echo(in0, "nuCupomFiscal")),
                           F::String("statusConfirmacao", "C")}};
    // The request's nuCupomFiscal comes back under another name, cupomVinculado.
    if (op == "confirmarRecebimento")
        return AxisRecord{"ConfirmacaoRecebimentoDTO",
                          {Lines(in0, answer, "R"), F::String("codigoRetorno", answer.status),
                           F::String("cupomVinculado", Echo(in0, "nuCupomFiscal")),
                           F::String("mensagemRetorno", answer.message),
                           F::String("nuAutorizacao", Echo(in0, "nuAutorizacao")),
                           F::String("statusRecebimento", "R")}};
    if (op == "executarEstorno")
        return AxisRecord{"ConfirmacaoEstornoDTO",
                          {Lines(in0, answer, "E"), F::String("descMensagemErro", answer.message),
                           F::String("inSituacaoEstorno", answer.status),
                           F::String("nuEstorno", std::string(kNuEstorno))}};
    // The two hits and the totals are the same whatever the request asked for. One hit has two
    // lines and no receipt date, the other one line and a receipt date, so a reader of the reply
    // meets both shapes. The request's filters are merely echoed, with "0" for an absent page
    // number because F::Int cannot be nil.
    if (op == "pesquisarAutorizacoes") {
        std::vector<AxisRecord> hits;
        hits.push_back(Hit({"7899095201484", "7896004703398"}, "4711", "2024-05-06T14:30:05.250Z", std::nullopt,
                           "2024-05-06T14:30:04.000Z", std::string(kNuAutorizacao), "55555555393", "12349", "815",
                           "MG"));
        hits.push_back(Hit({"7898331960390"}, "4712", "2024-05-06T15:00:00.000Z", "2024-05-06T15:01:00.000Z",
                           "2024-05-06T14:59:58.000Z", "2024000123456790", "77777777343", "54321", "816", "SP"));
        return AxisRecord{"RetornoPesquisaDTO",
                          {F::Array("arrItemPesquisaDTO", "ItemPesquisaDTO", std::move(hits)),
                           F::String("codigoRetorno", answer.status), F::DateTime("dataFim", Echo(in0, "dataFim")),
                           F::DateTime("dataInicio", Echo(in0, "dataInicio")),
                           F::String("mensagemRetorno", answer.message), F::String("nuCnpj", Echo(in0, "nuCnpj")),
                           F::String("nuCnpjMatriz", Echo(in0, "nuCnpjMatriz")),
                           F::Int("numeroPagina", Echo(in0, "numeroPagina").value_or("0")),
                           F::Int("quantidadePaginas", "3"), F::String("statusTransacao", Echo(in0, "statusTransacao")),
                           F::Int("totalTransacoes", "42"), F::Int("totalTransacoesPagina", "2")}};
    }
    // Answering turns this into a "No such operation" fault.
    return std::nullopt;
}

std::string StatusLine(int status)
{
    // Codes other than 200 and 500 get a neutral reason: 503 gives "HTTP/1.1 503 Status".
    const char* reason = status == 200 ? "OK" : status == 500 ? "Internal Server Error" : "Status";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason;
}

Reply FaultReply(int status, std::string_view faultCode, std::string_view faultString)
{
    Reply reply = Reply::Xml(AxisFault(faultCode, faultString));
    reply.statusLine = StatusLine(status);
    return reply;
}

} // namespace

// Setting faultString is what makes Answering send a fault; status, message and lineStatus stay
// empty and are not used.
Answer Answer::Fault(int httpStatus, std::string faultString)
{
    Answer answer;
    answer.faultString = std::move(faultString);
    answer.httpStatus = httpStatus;
    return answer;
}

// Setting page is what selects this form, and Answering looks at it before faultString.
Answer Answer::Page(int httpStatus, std::string contentType, std::string body)
{
    Answer answer;
    answer.httpStatus = httpStatus;
    answer.pageType = std::move(contentType);
    answer.page = std::move(body);
    return answer;
}

// The values follow the member order status, message, lineStatus. An unknown name gets an empty
// answer, which does no harm: Result has no record for it either, so the caller receives a fault.
Answer Answer::Approval(std::string_view operation)
{
    if (operation == "executarSolicitacao") return {"00S", "Solicitação autorizada.", "00S"};
    if (operation == "confirmarAutorizacao") return {"00A", "Autorização confirmada.", "00A"};
    if (operation == "confirmarRecebimento") return {"00R", "Recebimento confirmado.", "00R"};
    if (operation == "executarEstorno") return {"00E", "Estorno realizado.", "00E"};
    if (operation == "pesquisarAutorizacoes") return {"00P", "Pesquisa realizada.", "00S"};
    return {};
}

AuthorizerServer::AuthorizerServer(TlsServerOptions options) : server_(options)
{
    // The handler keeps this, so the object must stay at its address. The deleted copy operations
    // ensure that.
    server_.Handle([this](const ReceivedRequest& request) { return Respond(request); });
}

std::string AuthorizerServer::Url() const { return server_.Url(kPath); }

void AuthorizerServer::Script(std::string_view operation, Answer answer)
{
    std::lock_guard lock(mutex_);
    // A second script for the same operation replaces the first; answers do not queue up.
    scripts_.insert_or_assign(std::string(operation), std::move(answer));
}

std::vector<DecodedRequest> AuthorizerServer::Requests() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller's list does not change as further requests
    // arrive.
    return requests_;
}

// The order of the checks is the priority: page, then fault, then record. An answer holding both a
// page and a fault string sends the page.
Reply AuthorizerServer::Answering(const DecodedRequest& request, const Answer& answer)
{
    if (answer.page) {
        Reply reply;
        reply.statusLine = StatusLine(answer.httpStatus);
        reply.headers = {{"Content-Type", answer.pageType}};
        reply.body = *answer.page;
        return reply;
    }
    if (answer.faultString) return FaultReply(answer.httpStatus, "soapenv:Server.userException", *answer.faultString);
    const auto result = Result(request, answer);
    if (!result) return FaultReply(500, "soapenv:Client", "No such operation '" + request.operation + "'");
    Reply reply = Reply::Xml(AxisResponse(request.operation, *result));
    // The status comes from the answer here too, so a script can send a complete record under a
    // code such as 500.
    reply.statusLine = StatusLine(answer.httpStatus);
    return reply;
}

// Each search resumes behind the inserted text, so a quote that itself contains {quote} is not
// expanded again and the loop ends. With body "a{quote}b" and quote "<i>", the match is at 1 and
// the next search starts at 4, on the "b". An empty quote removes the placeholder.
Reply AuthorizerServer::Quoting(Reply reply, const std::string& quote)
{
    for (std::size_t at = reply.body.find(kQuote); at != std::string::npos;
         at = reply.body.find(kQuote, at + quote.size()))
        reply.body.replace(at, kQuote.size(), quote);
    return reply;
}

// The inner try turns a wrong endpoint or an undecodable body into request.error, so such a
// request is still recorded. The outer one keeps any other exception from leaving the handler and
// answers with a bare 500.
Reply AuthorizerServer::Respond(const ReceivedRequest& received)
{
    try {
        DecodedRequest request;
        try {
            if (received.method != "POST" || received.target != kPath)
                throw std::runtime_error(received.method + " " + received.target + " is not the service's endpoint");
            request = DecodeSoapRequest(received.body);
        } catch (const std::exception& e) {
            request.error = e.what();
        }

        Answer answer;
        {
            // Recording comes before the reply is built, so a client that has its reply can
            // already find the request in Requests(). The answer is copied under the same lock; a
            // later Script() call cannot alter it while the reply is written.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            const auto scripted = scripts_.find(request.operation);
            answer = scripted != scripts_.end() ? scripted->second : Answer::Approval(request.operation);
        }

        // A request with an error gets this fault whatever has been scripted.
        if (!request.error.empty())
            return FaultReply(500, "soapenv:Server.userException", "org.xml.sax.SAXException: " + request.error);
        // Splicing after the XML is written is what keeps the quote's markup unescaped. The
        // placeholder survives until then because Escaped leaves braces alone.
        return Quoting(Answering(request, answer), answer.quote);
    } catch (...) {
        Reply failed;
        failed.statusLine = "HTTP/1.1 500 Authorizer failed";
        return failed;
    }
}

} // namespace testsupport
