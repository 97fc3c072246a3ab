// The stand-in's contract against whatever a client may post: one sale is
// granted first and taken as far as the first byte says ('0' granted,
// '1' confirmed, '2' received, '3' reversed); every "2024000123456" in the
// rest, the body, becomes its number, so the later phases reach their rules.
// An answer is a reply the program's reader reads, or a fault with its text;
// anything else (an escaping exception, a crash, a sanitizer report, a leak)
// is a finding.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "authorizer/endpoints.h"
#include "authorizer/records.h"
#include "soap/errors.h"
#include "base/local_time.h"
#include "soap/message_reader.h"
#include "soap/message_writer.h"
#include "standin/call_handler.h"

namespace {

using namespace authorizer;

constexpr std::string_view kPlaceholder = "2024000123456";

// The seeds' credentials (tests/fuzz_corpus/contract_handler_fuzz/).
UsuarioFarmaciaDTO User()
{
    UsuarioFarmaciaDTO user;
    user.usuarioFarmacia = "farmacia01";
    user.senhaFarmacia = "senhaF";
    user.usuarioVendedor = "12345678909";
    user.senhaVendedor = "senhaV";
    return user;
}

template <class Reply, class Request>
std::optional<Reply> Call(standin::CallHandler& handler, std::string_view operation, const Request& request)
{
    return soap::ReadReply<Reply>(
        handler.Handle(soap::WriteRequest(operation, ServiceNamespace, request, User()).wire).answer.body);
}

// The seeds' sale, taken to the given step; its number.
std::string Sale(standin::CallHandler& handler, int step)
{
    MedicamentoDTO line;
    line.coCodigoBarra = "7899095201484";
    line.qtPrescrita = 30;
    line.qtSolicitada = 30;
    line.vlPrecoVenda = 17.5;
    SolicitacaoDTO request;
    request.arrMedicamentoDTO.emplace_back(line);
    request.coSolicitacaoFarmacia = "4321";
    request.dtEmissaoReceita = soap::LocalDateTime{std::chrono::floor<std::chrono::days>(base::LocalNow())};
    request.nuCnpj = "12345678000195";
    request.nuCpf = "98765432100";
    request.nuCrm = "123456";
    request.sgUfCrm = "SP";
    const auto granted = Call<AutorizacaoDTO>(handler, "executarSolicitacao", request);
    if (!granted || granted->inAutorizacaoSolicitacao != "00S") std::abort();
    if (step >= 1) {
        ConfirmacaoDTO confirmation;
        confirmation.coSolicitacaoFarmacia = "4321";
        confirmation.nuAutorizacao = granted->nuAutorizacao;
        confirmation.nuCupomFiscal = "77";
        if (Call<ConfirmacaoAutorizacaoDTO>(handler, "confirmarAutorizacao", confirmation)->inAutorizacaoSolicitacao !=
            "00A")
            std::abort();
    }
    if (step == 2) {
        RecebimentoDTO receipt;
        MedicamentoDTO received = *granted->arrMedicamentoDTO.at(0);
        receipt.arrMedicamentoDTO.emplace_back(received);
        receipt.nuAutorizacao = granted->nuAutorizacao;
        receipt.nuCupomFiscal = "77";
        if (Call<ConfirmacaoRecebimentoDTO>(handler, "confirmarRecebimento", receipt)->codigoRetorno != "00R")
            std::abort();
    }
    if (step == 3) {
        EstornoDTO reversal;
        reversal.arrMedicamentoDTO.emplace_back(line);
        reversal.arrMedicamentoDTO[0]->qtDevolvida = 30;
        reversal.nuAutorizacao = granted->nuAutorizacao;
        reversal.nuCnpj = "12345678000195";
        if (Call<ConfirmacaoEstornoDTO>(handler, "executarEstorno", reversal)->inSituacaoEstorno != "00E")
            std::abort();
    }
    return granted->nuAutorizacao;
}

template <class Reply>
void ExpectReply(const std::string& body)
{
    if (!soap::ReadReply<Reply>(body)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    standin::ContractSettings settings;
    settings.accounts = {"farmacia01", "senhaF", "senhaV", "12345678909"};
    const auto handler = standin::MakeContractHandler(settings);
    const std::string number = Sale(*handler, static_cast<std::uint8_t>(data[0] - '0') % 4);

    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    for (std::size_t at = body.find(kPlaceholder); at != std::string::npos;
         at = body.find(kPlaceholder, at + number.size()))
        body.replace(at, kPlaceholder.size(), number);

    const standin::HandledCall handled = handler->Handle(body);
    if (handled.answer.kind != standin::HttpAnswer::Kind::Reply || handled.summary.result.empty()) std::abort();
    if (handled.answer.status == 500) {
        if (handled.summary.result != "fault" || soap::FaultMessageIn(handled.answer.body).empty()) std::abort();
        return 0;
    }
    if (handled.answer.status != 200) std::abort();
    // A reply the program reads, of the operation called.
    const std::string& op = handled.summary.operation;
    if (op == "executarSolicitacao") ExpectReply<AutorizacaoDTO>(handled.answer.body);
    else if (op == "confirmarAutorizacao") ExpectReply<ConfirmacaoAutorizacaoDTO>(handled.answer.body);
    else if (op == "confirmarRecebimento") ExpectReply<ConfirmacaoRecebimentoDTO>(handled.answer.body);
    else if (op == "pesquisarAutorizacoes") ExpectReply<RetornoPesquisaDTO>(handled.answer.body);
    else if (op == "executarEstorno") ExpectReply<ConfirmacaoEstornoDTO>(handled.answer.body);
    else std::abort();
    return 0;
}
