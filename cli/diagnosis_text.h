// A diagnosis in words, one line per check as it ends, for a person at the
// terminal: what was found and whether it is good, then the verdict and the
// window's TLS boxes to tick.
#pragma once

#include <string>

#include "service/connection_diagnosis.h"

namespace quintaro::cli {

// "Diagnóstico de <address>".
std::string DiagnosisHeading(const std::string& address);

// The line of a check that just ended; for Tls, that of the version tried last.
std::string PartLine(const wsfarmaciapopular::Diagnosis& diagnosis, wsfarmaciapopular::DiagnosisPart part);

// The lines of the checks the diagnosis could not make (those before them
// failed); none when it was interrupted.
std::string UncheckedLines(const wsfarmaciapopular::Diagnosis& diagnosis);

// The verdict in one sentence, without the line's label; signal is the one
// that interrupted the diagnosis, if it was.
std::string VerdictText(const wsfarmaciapopular::Diagnosis& diagnosis,
                        const wsfarmaciapopular::DiagnosisVerdict& verdict, int signal);

// "Veredito: ..." and "Marque: TLS 1.1, TLS 1.2".
std::string VerdictLines(const wsfarmaciapopular::Diagnosis& diagnosis,
                         const wsfarmaciapopular::DiagnosisVerdict& verdict, int signal);

} // namespace quintaro::cli
