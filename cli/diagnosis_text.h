// A diagnosis in words, one line per check as it ends, for a person at the
// terminal: what was found and whether it is good, then the verdict, the next
// step and the window's TLS box to tick.
#pragma once

#include <chrono>
#include <string>

#include "base/connection_facts.h"
#include "core/diagnosis/diagnosis_verdict.h"
#include "core/diagnosis/station_diagnosis.h"

namespace quintaro::cli {

// "Diagnóstico de <address>".
std::string DiagnosisHeading(const std::string& address);

// The line of a check that just ended; for Tls, that of the version tried last.
std::string PartLine(const base::Diagnosis& diagnosis, base::DiagnosisPart part);

// The lines of the checks the diagnosis could not make (those before them
// failed); none when it was interrupted.
std::string UncheckedLines(const base::Diagnosis& diagnosis);

// The verdict in one sentence, without the line's label; signal is the one
// that interrupted the diagnosis, if it was.
std::string VerdictText(const base::Diagnosis& diagnosis,
                        const DiagnosisVerdict& verdict, int signal);

// What to do about what stands in the way, without the line's label; empty
// when nothing does or the diagnosis was interrupted.
std::string NextStep(const base::Diagnosis& diagnosis,
                     const DiagnosisVerdict& verdict);

// The value of quintaro-cli run --tls that follows the advice: "1.2", or
// "padrao" for no box; empty when there is no advice.
std::string TlsOption(const DiagnosisVerdict& verdict);

// The station tool's lines: where it was looked for and found, its kind,
// Wine's version and prefix for a Windows one, and the DNA or why none.
std::string StationLines(const StationCheck& station);

// "Veredito: ...", "Próximo passo: ..." when there is one, and the boxes:
// "Marque: só a caixa TLS 1.2 (no terminal: --tls 1.2)".
std::string VerdictLines(const base::Diagnosis& diagnosis,
                         const DiagnosisVerdict& verdict, int signal);

// A difference of clocks as a person reads it: "42 segundos", "10 minutos",
// "1 hora e 30 minutos", "2 dias e 3 horas", rounded to its last unit.
std::string ClockDifference(std::chrono::seconds difference);

} // namespace quintaro::cli
