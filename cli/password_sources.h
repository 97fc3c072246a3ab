// Where the run's two passwords come from, never the command line: the
// settings file, else the environment, else the terminal.
#pragma once

#include <optional>
#include <string>

#include "core/settings/settings_file.h"
#include "cli/interrupts.h"

namespace quintaro::cli {

inline constexpr char kPharmacyPasswordVariable[] = "QUINTARO_SENHA_FARMACIA";
inline constexpr char kSellerPasswordVariable[] = "QUINTARO_SENHA_VENDEDOR";

// The passwords the environment held. Both are wiped when it goes.
struct EnvironmentPasswords {
    std::optional<std::string> pharmacy;
    std::optional<std::string> seller;

    // Takes both variables out of the environment, their text wiped where
    // it stood, so that no child process (the station tool) inherits them.
    // Make it before any thread starts: the environment is no thread's to
    // change later. An empty variable counts as none.
    EnvironmentPasswords(const char* pharmacyVariable = kPharmacyPasswordVariable,
                         const char* sellerVariable = kSellerPasswordVariable);
    EnvironmentPasswords(const EnvironmentPasswords&) = delete;
    EnvironmentPasswords& operator=(const EnvironmentPasswords&) = delete;
    ~EnvironmentPasswords();
};

// Fills each password the settings file left empty from the environment,
// else from the terminal. Throws UsageError when one is still missing and there
// is no terminal to ask, and InterruptedError when a signal ends the asking.
void CompletePasswords(Credentials& fields, EnvironmentPasswords& environment, const Interrupts& interrupts);

} // namespace quintaro::cli
