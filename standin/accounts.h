// The credentials the stand-in accepts.
#pragma once

#include <string>

namespace standin {

struct Accounts {
    std::string pharmacyLogin;    // usuarioFarmacia
    std::string pharmacyPassword; // senhaFarmacia
    std::string sellerPassword;   // senhaVendedor
    // usuarioVendedor: the seller's CPF, digits only; empty: any CPF whose
    // check digits are right.
    std::string sellerCpf;
};

// The pharmacy and seller of a trial run (--autorizador-local): made-up
// values, never a real pharmacy's. The CNPJ has valid check digits.
struct TrialPharmacy {
    std::string cnpj;      // as the window's mask shows it: "12.345.678/0001-95"
    std::string sellerCpf; // as the window's mask shows it: "123.456.789-09"
    Accounts accounts;     // what the stand-in accepts: sellerCpf's digits
};
const TrialPharmacy& Trial();

} // namespace standin
