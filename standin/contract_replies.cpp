/*
 * Builds reply records from two sources: a refusal copies from the request, while granted lines
 * and search hits copy from an authorization in the ledger. A refusal picks its record by the
 * request's type, so the reply fits the operation called, and limits the medicine lines it echoes
 * by the size of the body. Amounts stay whole cents through all arithmetic and become decimal
 * numbers only when put in a record. Search hits reuse the line records, with the authorization's
 * state letter as the line code. Nothing here keeps state between calls.
 */
#include "standin/contract_replies.h"

#include <string>

namespace standin {
namespace {

using namespace authorizer;

// 1234 cents become 12.34. Sums and shares are worked out in cents before this, so no rounding
// error of a double enters them.
double Money(std::int64_t cents) { return static_cast<double>(cents) / 100.0; }

// The shortest a medicine line the rules accept can be written (a barcode,
// two quantities and a price, inline, with one-letter tags around it).
constexpr std::size_t kShortestLineBytes = 128;

// The request's medicine lines, their barcodes and quantities echoed, each
// with the code: as many as a request of that size can hold written whole.
// Each echoed line is some ten times that size, and empty lines or
// references to nothing cost a request a few bytes each.
ArrayOfMedicamentoDTO EchoedLines(const ArrayOfMedicamentoDTO& asked, std::string_view code, std::size_t bodyBytes)
{
    ArrayOfMedicamentoDTO lines;
    // A body of 1300 bytes allows 1300 / 128 = 10 lines; one under 128 bytes gets none echoed.
    const std::size_t most = bodyBytes / kShortestLineBytes;
    for (const auto& line : asked) {
        if (lines.size() >= most) break;
        // An entry can hold nothing and must not be dereferenced. Skipped entries do not count
        // towards the limit, which is on lines written.
        if (!line) continue;
        MedicamentoDTO echoed;
        echoed.coCodigoBarra = line->coCodigoBarra;
        echoed.inAutorizacaoMedicamento = std::string(code);
        echoed.qtPrescrita = line->qtPrescrita;
        echoed.qtSolicitada = line->qtSolicitada;
        echoed.qtDevolvida = line->qtDevolvida;
        echoed.vlPrecoVenda = line->vlPrecoVenda;
        lines.emplace_back(std::move(echoed));
    }
    return lines;
}

} // namespace

// Adding 50 before the truncating division rounds half up for totals of zero or more: 1005 cents
// give 10100 / 100 = 101, and 1004 give 10090 / 100 = 100.
std::int64_t PatientShareCents(std::int64_t totalCents) { return (totalCents * 10 + 50) / 100; }

std::string_view TransactionStatusOf(AuthorizationState state)
{
    // With no default case, a compiler can warn when a new state lacks its letter; the empty
    // return below covers a value outside the enumerators.
    switch (state) {
    case AuthorizationState::Granted: return "S";
    case AuthorizationState::Confirmed: return "A";
    case AuthorizationState::Received: return "R";
    case AuthorizationState::Reversed: return "E";
    }
    return "";
}

// The quantity asked for is shown as the authorized one, and the returned quantity fills both the
// returned and the reversed field.
MedicamentoDTO LineRecord(const AuthorizedLine& line, AuthorizationState state, std::string_view lineCode)
{
    MedicamentoDTO record;
    record.coCodigoBarra = line.barcode;
    record.dsUnidApresentacao = "UNIDADE";
    record.qtAutorizada = line.authorized;
    record.qtDevolvida = line.returned;
    record.qtEstornada = line.returned;
    record.qtPrescrita = line.prescribed;
    record.qtSolicitada = line.authorized;
    record.statusTransacao = std::string(TransactionStatusOf(state));
    record.vlPrecoSubsidiadoMS = Money(line.ministryCents);
    record.vlPrecoSubsidiadoPaciente = Money(line.patientCents);
    record.vlPrecoVenda = Money(line.unitPriceCents);
    // Only a reversed line carries the amounts left after the return. At 255 cents a unit, 5
    // authorized and 2 returned, 765 cents are kept: the patient's share is 77 and the ministry's
    // 688. Taking the ministry's part by subtraction makes the two add up to the total. The
    // subsidy fields above still show the amounts stored with the line.
    if (state == AuthorizationState::Reversed) {
        record.inAutorizacaoEstorno = std::string(lineCode);
        const std::int64_t kept = line.unitPriceCents * (line.authorized - line.returned);
        const std::int64_t patient = PatientShareCents(kept);
        record.vlPrecoSubsidiadoPacientePosEstorno = Money(patient);
        record.vlrSubsidiadoMSPosEstorno = Money(kept - patient);
        record.vlrTotalVendaPosEstorno = Money(kept);
    } else {
        record.inAutorizacaoMedicamento = std::string(lineCode);
    }
    return record;
}

ArrayOfMedicamentoDTO LineRecords(const Authorization& authorization, std::string_view lineCode)
{
    ArrayOfMedicamentoDTO lines;
    for (const AuthorizedLine& line : authorization.lines)
        lines.emplace_back(LineRecord(line, authorization.state, lineCode));
    return lines;
}

ItemPesquisaDTO SearchHit(const Authorization& authorization)
{
    ItemPesquisaDTO hit;
    // Each line's own status repeats the letter of the authorization's state, so a reversed one
    // has "E" in both statusTransacao and inAutorizacaoEstorno.
    hit.arrMedicamentoDTO = LineRecords(authorization, TransactionStatusOf(authorization.state));
    hit.coSolicitacaoFarmacia = authorization.requestCode;
    hit.dtAutorizacao = authorization.confirmedAt;
    hit.dtRecebimento = authorization.receivedAt;
    hit.dtSolicitacao = authorization.requestedAt;
    hit.nuAutorizacao = authorization.number;
    hit.nuCpf = authorization.buyerCpf;
    hit.nuCrm = authorization.crm;
    hit.nuCupomFiscal = authorization.coupon;
    hit.sgUfCrm = authorization.crmState;
    return hit;
}

CallReply RefusalReply(const ReceivedCall& call, std::string_view code, std::string_view message)
{
    const std::string text(message);
    const std::string status(code);
    // The lambda names CallReply as its return type because each branch returns a different
    // record, and std::visit needs one type from all of them.
    return std::visit(
        [&](const auto& request) -> CallReply {
            using Request = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<Request, SolicitacaoDTO>) {
                AutorizacaoDTO reply;
                reply.arrMedicamentoDTO = EchoedLines(request.arrMedicamentoDTO, code, call.bodyBytes);
                reply.coSolicitacaoFarmacia = request.coSolicitacaoFarmacia;
                reply.descMensagemErro = text;
                reply.inAutorizacaoSolicitacao = status;
                return reply;
            } else if constexpr (std::is_same_v<Request, ConfirmacaoDTO>) {
                // A confirmation is answered without medicine lines; the numbers that identify it
                // are echoed instead.
                ConfirmacaoAutorizacaoDTO reply;
                reply.coSolicitacaoFarmacia = request.coSolicitacaoFarmacia;
                reply.descMensagemErro = text;
                reply.inAutorizacaoSolicitacao = status;
                reply.nuAutorizacao = request.nuAutorizacao;
                reply.nuCupomFiscal = request.nuCupomFiscal;
                return reply;
            } else if constexpr (std::is_same_v<Request, RecebimentoDTO>) {
                ConfirmacaoRecebimentoDTO reply;
                reply.arrMedicamentoDTO = EchoedLines(request.arrMedicamentoDTO, code, call.bodyBytes);
                reply.codigoRetorno = status;
                reply.mensagemRetorno = text;
                reply.nuAutorizacao = request.nuAutorizacao;
                return reply;
            } else if constexpr (std::is_same_v<Request, PesquisaDTO>) {
                // A refused search repeats its own filters and page number and carries no hits.
                RetornoPesquisaDTO reply;
                reply.codigoRetorno = status;
                reply.dataFim = request.dataFim;
                reply.dataInicio = request.dataInicio;
                reply.mensagemRetorno = text;
                reply.nuCnpj = request.nuCnpj;
                reply.nuCnpjMatriz = request.nuCnpjMatriz;
                reply.numeroPagina = request.numeroPagina;
                reply.statusTransacao = request.statusTransacao;
                return reply;
            } else {
                // A request type added to the variant stops the build here instead of being
                // answered as a reversal.
                static_assert(std::is_same_v<Request, EstornoDTO>);
                ConfirmacaoEstornoDTO reply;
                reply.arrMedicamentoDTO = EchoedLines(request.arrMedicamentoDTO, code, call.bodyBytes);
                reply.descMensagemErro = text;
                reply.inSituacaoEstorno = status;
                return reply;
            }
        },
        call.request);
}

// The view points into the reply, so it must not be used after the reply is changed or destroyed.
std::string_view MessageIn(const CallReply& reply)
{
    return std::visit(
        [](const auto& record) -> std::string_view {
            // The field is chosen at compile time: authorization, confirmation and reversal
            // replies have descMensagemErro, while receipt and search replies have
            // mensagemRetorno. A reply type with neither would not compile.
            if constexpr (requires { record.descMensagemErro; }) return record.descMensagemErro;
            else return record.mensagemRetorno;
        },
        reply);
}

} // namespace standin
