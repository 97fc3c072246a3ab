// The trial pharmacy's credentials and a pre-authorization as phase 1
// sends it, for the stand-in's tests and the test programs beside them
// (no GoogleTest here).
#pragma once

#include <chrono>
#include <string>

#include "authorizer/records.h"
#include "base/local_time.h"
#include "standin/accounts.h"

namespace standintest {

using namespace authorizer;

inline constexpr char kCnpj[] = "12345678000195";      // standin::Trial()'s
inline constexpr char kBarcode[] = "7899095201484";
inline constexpr char kBuyerCpf[] = "55555555393";

inline UsuarioFarmaciaDTO TrialCredentials()
{
    const standin::Accounts& accounts = standin::Trial().accounts;
    UsuarioFarmaciaDTO user;
    user.usuarioFarmacia = accounts.pharmacyLogin;
    user.senhaFarmacia = accounts.pharmacyPassword;
    user.usuarioVendedor = accounts.sellerCpf;
    user.senhaVendedor = accounts.sellerPassword;
    return user;
}

// The pre-authorization as phase 1 sends it.
inline SolicitacaoDTO PreAuthorization(std::string requestCode = "4711", std::string cnpj = kCnpj)
{
    MedicamentoDTO line;
    line.coCodigoBarra = kBarcode;
    line.qtPrescrita = 1;
    line.qtSolicitada = 30;
    line.vlPrecoVenda = 0.99;
    SolicitacaoDTO request;
    request.arrMedicamentoDTO.emplace_back(std::move(line));
    request.coSolicitacaoFarmacia = std::move(requestCode);
    request.dnaEstacao = "DNA";
    request.dtEmissaoReceita = soap::LocalDateTime{std::chrono::floor<std::chrono::days>(base::LocalNow())};
    request.nuCnpj = std::move(cnpj);
    request.nuCpf = kBuyerCpf;
    request.nuCrm = "12349";
    request.sgUfCrm = "MG";
    return request;
}

} // namespace standintest
