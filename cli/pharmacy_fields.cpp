#include "cli/pharmacy_fields.h"

#include "core/text/digits.h"

namespace quintaro::cli {
namespace {

// The fields the run needs but neither the settings file nor an option gave.
void RequireFields(const Credentials& fields)
{
    const auto missing = [](const char* what, const char* option) {
        return UsageError(std::string("falta ") + what + ": informe " + option +
                      " (ou grave-o no Quintaro.ini com --salvar)");
    };
    // A masked field left blank holds its literals alone.
    if (DigitsOf(fields.cnpj).empty()) throw missing("o CNPJ da farmácia", "--cnpj");
    if (fields.pharmacyLogin.find_first_not_of(' ') == std::string::npos)
        throw missing("o login da farmácia", "--login");
    if (DigitsOf(fields.sellerCpf).empty()) throw missing("o CPF do vendedor", "--cpf-vendedor");
}

} // namespace

void CompleteFields(Credentials& fields, const PharmacyChoice& options, EnvironmentPasswords& environment,
                    const Interrupts& interrupts)
{
    if (options.cnpj) fields.cnpj = *options.cnpj;
    if (options.pharmacyLogin) fields.pharmacyLogin = *options.pharmacyLogin;
    if (options.sellerCpf) fields.sellerCpf = *options.sellerCpf;
    RequireFields(fields);
    CompletePasswords(fields, environment, interrupts);
}

} // namespace quintaro::cli
