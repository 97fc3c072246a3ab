// The requests behind the golden envelopes under tests/data/requests/,
// shared by the writer's tests and the benchmarks so both use one shape.
#pragma once

#include <chrono>
#include <optional>

#include "authorizer/records.h"

namespace testsupport {

inline authorizer::MedicamentoDTO SampleLine(const char* barcode)
{
    authorizer::MedicamentoDTO line;
    line.coCodigoBarra = barcode;
    return line;
}

inline authorizer::UsuarioFarmaciaDTO SampleCredentials()
{
    authorizer::UsuarioFarmaciaDTO user;
    user.senhaFarmacia = "senhaF";
    user.senhaVendedor = "senhaV";
    user.usuarioFarmacia = "farmacia01";
    user.usuarioVendedor = "12345678909";
    return user;
}

// The reversal as the last phase sends it.
inline authorizer::EstornoDTO SampleReversal()
{
    authorizer::EstornoDTO reversal;
    reversal.nuAutorizacao = "2024000123456";
    reversal.nuCnpj = "12345678000195";
    auto line = SampleLine("7899095201484");
    line.qtDevolvida = 30;
    reversal.arrMedicamentoDTO.emplace_back(line);
    return reversal;
}

// The receipt confirmation as the third phase sends it.
inline authorizer::RecebimentoDTO SampleReceipt()
{
    authorizer::RecebimentoDTO receipt;
    auto line = SampleLine("7899095201484");
    line.qtAutorizada = 30;
    line.vlPrecoSubsidiadoMS = 12.34;
    line.vlPrecoSubsidiadoPaciente = 0.56;
    receipt.arrMedicamentoDTO.emplace_back(line);
    receipt.nuAutorizacao = "2024000123456";
    receipt.nuCupomFiscal = "77";
    return receipt;
}

// The authorization confirmation as the second phase sends it.
inline authorizer::ConfirmacaoDTO SampleConfirmation()
{
    authorizer::ConfirmacaoDTO confirmation;
    confirmation.coSolicitacaoFarmacia = "4321";
    confirmation.nuAutorizacao = "2024000123456";
    confirmation.nuCupomFiscal = "77";
    return confirmation;
}

// The pre-authorization with one medicine line; no prescription date when
// issued is none.
inline authorizer::SolicitacaoDTO SamplePreAuthorization(std::optional<soap::LocalDateTime> issued)
{
    authorizer::SolicitacaoDTO request;
    auto line = SampleLine("7899095201484");
    line.qtPrescrita = 30;
    line.qtSolicitada = 30;
    line.vlPrecoVenda = 17.5;
    request.arrMedicamentoDTO.emplace_back(line);
    request.coSolicitacaoFarmacia = "4321";
    request.dnaEstacao = "DNA-ESTACAO-01";
    request.dtEmissaoReceita = issued;
    request.nuCnpj = "12345678000195";
    request.nuCpf = "98765432100";
    request.nuCrm = "123456";
    request.sgUfCrm = "SP";
    return request;
}

// A date at local midnight.
inline soap::LocalDateTime LocalMidnight(std::chrono::year_month_day date)
{
    return soap::LocalDateTime{std::chrono::local_days{date}};
}

} // namespace testsupport
