// The requests behind the golden envelopes under tests/data/requests/,
// shared by the writer's tests and the benchmarks so both use one shape.
#pragma once

#include <memory>

#include "service/records.h"
#include "service/soap/date_time.h"

namespace testsupport {

inline std::unique_ptr<wsfarmaciapopular::MedicamentoDTO> SampleLine(const char* barcode)
{
    auto line = std::make_unique<wsfarmaciapopular::MedicamentoDTO>();
    line->coCodigoBarra(barcode);
    return line;
}

inline std::unique_ptr<wsfarmaciapopular::UsuarioFarmaciaDTO> SampleCredentials()
{
    auto user = std::make_unique<wsfarmaciapopular::UsuarioFarmaciaDTO>();
    user->senhaFarmacia("senhaF");
    user->senhaVendedor("senhaV");
    user->usuarioFarmacia("farmacia01");
    user->usuarioVendedor("12345678909");
    return user;
}

// The reversal as the last phase sends it.
inline std::unique_ptr<wsfarmaciapopular::EstornoDTO> SampleReversal()
{
    auto reversal = std::make_unique<wsfarmaciapopular::EstornoDTO>();
    reversal->nuAutorizacao("2024000123456");
    reversal->nuCnpj("12345678000195");
    auto line = SampleLine("7899095201484");
    line->qtDevolvida(30);
    reversal->arrMedicamentoDTO().Add(std::move(line));
    return reversal;
}

// The receipt confirmation as the third phase sends it.
inline std::unique_ptr<wsfarmaciapopular::RecebimentoDTO> SampleReceipt()
{
    auto receipt = std::make_unique<wsfarmaciapopular::RecebimentoDTO>();
    auto line = SampleLine("7899095201484");
    line->qtAutorizada(30);
    line->vlPrecoSubsidiadoMS(12.34);
    line->vlPrecoSubsidiadoPaciente(0.56);
    receipt->arrMedicamentoDTO().Add(std::move(line));
    receipt->nuAutorizacao("2024000123456");
    receipt->nuCupomFiscal("77");
    return receipt;
}

// The authorization confirmation as the second phase sends it.
inline std::unique_ptr<wsfarmaciapopular::ConfirmacaoDTO> SampleConfirmation()
{
    auto confirmation = std::make_unique<wsfarmaciapopular::ConfirmacaoDTO>();
    confirmation->coSolicitacaoFarmacia("4321");
    confirmation->nuAutorizacao("2024000123456");
    confirmation->nuCupomFiscal("77");
    return confirmation;
}

// The pre-authorization with one medicine line; no prescription date when
// issued is null.
inline std::unique_ptr<wsfarmaciapopular::SolicitacaoDTO> SamplePreAuthorization(const soap::DateTimeParts* issued)
{
    auto request = std::make_unique<wsfarmaciapopular::SolicitacaoDTO>();
    auto line = SampleLine("7899095201484");
    line->qtPrescrita(30);
    line->qtSolicitada(30);
    line->vlPrecoVenda(17.5);
    request->arrMedicamentoDTO().Add(std::move(line));
    request->coSolicitacaoFarmacia("4321");
    request->dnaEstacao("DNA-ESTACAO-01");
    if (issued) request->dtEmissaoReceita(std::make_unique<soap::TXSDateTime>(soap::EncodeDateTime(*issued)));
    request->nuCnpj("12345678000195");
    request->nuCpf("98765432100");
    request->nuCrm("123456");
    request->sgUfCrm("SP");
    return request;
}

} // namespace testsupport
