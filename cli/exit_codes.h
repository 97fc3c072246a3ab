// What quintaro-cli's exit status says, for scripts and CI.
#pragma once

namespace quintaro::cli {

inline constexpr int kExitApproved = 0;  // all four phases approved; diagnose: the service can be reached
                                         // (and --help, --version)
inline constexpr int kExitRefused = 1;   // the service refused a phase
inline constexpr int kExitError = 2;     // network, TLS, certificate, HTTP, SOAP fault, station tool, settings;
                                         // diagnose: the service cannot be reached
inline constexpr int kExitUsage = 64;    // EX_USAGE of sysexits.h: nothing was sent, nothing written
inline constexpr int kExitDataError = 65; // EX_DATAERR: relatorio's file holds no run's facts
inline constexpr int kExitNoInput = 66;   // EX_NOINPUT: relatorio found no record to read
// A run ended by a signal exits with this plus the signal's number, as a
// shell reports a process the signal ended (130 for SIGINT, 143 for SIGTERM).
inline constexpr int kExitSignalBase = 128;

} // namespace quintaro::cli
