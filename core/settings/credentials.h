// The five typed fields that say who sells: the pharmacy's CNPJ, login and
// password and the seller's CPF and password. The window's fields and the
// terminal program's options give them, the settings file keeps them, and
// every phase sends them; core/run/phases.cpp alone turns them into the
// service's credentials record.
#pragma once

#include <string>

namespace quintaro {

// The passwords are wiped from memory when the fields go. (With the
// destructor declared, a move copies; every copy is wiped in its turn.)
struct Credentials {
    std::string cnpj;              // key CNPJ; as typed, masked: the digits are sent
    std::string pharmacyLogin;     // key LoginFarmacia
    std::string pharmacyPassword;  // key SenhaFarmacia, stored protected
    std::string sellerCpf;         // key LoginVendedor; as typed, masked: its digits are the seller's login
    std::string sellerPassword;    // key SenhaVendedor, stored protected

    ~Credentials();
};

} // namespace quintaro
