// The records and replies the benchmarks send and read: the shapes of the
// first and the last phase, and the sample replies of the reader's tests.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "service/contract.h"
#include "service/soap/date_time.h"

namespace bench {

inline std::unique_ptr<wsfarmaciapopular::UsuarioFarmaciaDTO> Credentials()
{
    auto user = std::make_unique<wsfarmaciapopular::UsuarioFarmaciaDTO>();
    user->senhaFarmacia("senhaF");
    user->senhaVendedor("senhaV");
    user->usuarioFarmacia("farmacia01");
    user->usuarioVendedor("12345678909");
    return user;
}

// The pre-authorization as the first phase sends it: one medicine line and
// today's date.
inline std::unique_ptr<wsfarmaciapopular::SolicitacaoDTO> PreAuthorization()
{
    auto request = std::make_unique<wsfarmaciapopular::SolicitacaoDTO>();
    auto line = std::make_unique<wsfarmaciapopular::MedicamentoDTO>();
    line->coCodigoBarra("7899095201484");
    line->qtPrescrita(30);
    line->qtSolicitada(30);
    line->vlPrecoVenda(17.5);
    request->arrMedicamentoDTO().Add(std::move(line));
    request->coSolicitacaoFarmacia("4321");
    request->dnaEstacao("DNA-ESTACAO-01");
    request->dtEmissaoReceita(std::make_unique<soap::TXSDateTime>(soap::Today()));
    request->nuCnpj("12345678000195");
    request->nuCpf("98765432100");
    request->nuCrm("123456");
    request->sgUfCrm("SP");
    return request;
}

// The reversal as the last phase sends it.
inline std::unique_ptr<wsfarmaciapopular::EstornoDTO> Reversal()
{
    auto reversal = std::make_unique<wsfarmaciapopular::EstornoDTO>();
    reversal->nuAutorizacao("2024000123456");
    reversal->nuCnpj("12345678000195");
    auto line = std::make_unique<wsfarmaciapopular::MedicamentoDTO>();
    line->coCodigoBarra("7899095201484");
    line->qtDevolvida(30);
    reversal->arrMedicamentoDTO().Add(std::move(line));
    return reversal;
}

// A sample reply of the kind the service sends: the result and its medicine
// lines as separate multi-reference elements after the response element.
inline std::string SampleReply(const char* name)
{
    const std::string path = std::string(QUINTARO_SAMPLE_REPLIES) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace bench
