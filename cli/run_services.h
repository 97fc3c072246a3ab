// What the run reaches outside itself from a terminal: the service at the
// chosen host or address, the station tool beside the program, real waits,
// and the fields as they stood when the command started.
#pragma once

#include <memory>
#include <string>

#include "core/run/run_engine.h"
#include "core/settings/settings_file.h"
#include "cli/options.h"

namespace quintaro::cli {

// fields: the five fields for every phase; written to settingsPath before
// the first phase only with --salvar.
RunServices TerminalRunServices(const RunOptions& options, std::shared_ptr<const Credentials> fields,
                                const std::string& settingsPath, const std::string& programFolder);

// The test buyer and medicine and the first phase's TLS versions.
RunChoices ChoicesOf(const RunOptions& options);

} // namespace quintaro::cli
