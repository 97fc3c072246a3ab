#include "cli/password_sources.h"

#include <cstdlib>
#include <cstring>

#include <sodium.h>

#include "base/wipe.h"
#include "cli/options.h"
#include "cli/password_prompt.h"

namespace quintaro::cli {
namespace {

// Built in place: a short text moved from one string to another would leave
// its bytes behind in the first.
void TakeVariable(const char* name, std::optional<std::string>& into)
{
    char* value = std::getenv(name);
    if (!value) return;
    if (*value != '\0') into.emplace(value);
    // The text stays where the process started with it (and in
    // /proc/self/environ) until overwritten.
    sodium_memzero(value, std::strlen(value));
    ::unsetenv(name);
}

// The password as the settings file gave it, else the environment's, else
// typed on the terminal.
void Complete(std::string& password, std::optional<std::string>& fromEnvironment, const char* which,
              const char* prompt, const char* variable, const Interrupts& interrupts)
{
    if (!password.empty()) return;
    if (fromEnvironment) {
        text::Wipe(password);
        password = std::move(*fromEnvironment);
        text::Wipe(*fromEnvironment);
        return;
    }
    std::optional<std::string> typed = AskPassword(prompt, interrupts);
    if (!typed)
        throw UsageError(std::string("falta a ") + which + ": não está no Quintaro.ini nem em " + variable +
                         ", e não há terminal para pedi-la");
    password = std::move(*typed);
    text::Wipe(*typed);
}

} // namespace

EnvironmentPasswords::EnvironmentPasswords(const char* pharmacyVariable, const char* sellerVariable)
{
    TakeVariable(pharmacyVariable, pharmacy);
    TakeVariable(sellerVariable, seller);
}

EnvironmentPasswords::~EnvironmentPasswords()
{
    if (pharmacy) text::Wipe(*pharmacy);
    if (seller) text::Wipe(*seller);
}

void CompletePasswords(Credentials& fields, EnvironmentPasswords& environment, const Interrupts& interrupts)
{
    Complete(fields.pharmacyPassword, environment.pharmacy, "senha da farmácia", "Senha da farmácia: ",
             kPharmacyPasswordVariable, interrupts);
    Complete(fields.sellerPassword, environment.seller, "senha do vendedor", "Senha do vendedor: ",
             kSellerPasswordVariable, interrupts);
}

} // namespace quintaro::cli
