// The fields a command sends with its calls: the settings file's, each one
// an option gives replacing it, the passwords completed.
#pragma once

#include "core/settings/settings_file.h"
#include "cli/interrupts.h"
#include "cli/options.h"
#include "cli/password_sources.h"

namespace quintaro::cli {

// Throws UsageError when a field or a password is still missing, and
// InterruptedError when a signal ends the asking for a password.
void CompleteFields(Credentials& fields, const PharmacyChoice& options, EnvironmentPasswords& environment,
                    const Interrupts& interrupts);

} // namespace quintaro::cli
