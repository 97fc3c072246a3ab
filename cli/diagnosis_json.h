// A diagnosis as one JSON document, for scripts and CI.
#pragma once

#include <optional>

#include "core/diagnosis/station_diagnosis.h"

#include <string>

#include "base/connection_facts.h"
#include "core/diagnosis/diagnosis_verdict.h"

namespace quintaro::cli {

// {"endpoint", "resolution": [addresses], "proxy": text or null,
//  "reachable", "tcp_ms": number or null,
//  "tls": {"1.0" .. "1.3": "accepted" | "refused" | "untested"},
//  "ciphers": {version: cipher, for each accepted one},
//  "certificate": {"trusted", "host_matches", "days_left", "subject",
//                  "issuer", "check"} or null,
//  "clock_skew_seconds": number or null, "service_description",
//  "problem": name or null, "verdict", "next_step": text or null,
//  "tick": [] or the one box ["1.0" | "1.1" | "1.2"],
//  "tls_option": the value for run --tls ("1.2", "padrao") or null}
// followed by a line break. verdict is the sentence the text shows. With a
// station check, "station": {"folders": [...], "tool": path or null,
// "kind": "linux" | "windows64" | "windows32" | "windows_other" |
// "windows_damaged", "wine_version": text or null, "wine_prefix_ready":
// true/false or null, "dna": text or null, "ms", "error": text or null}.
std::string DiagnosisJson(const base::Diagnosis& diagnosis, const DiagnosisVerdict& verdict,
                          const std::string& verdictText, const std::optional<StationCheck>& station = std::nullopt);

// The problem's name in the document; null for none.
const char* ProblemName(DiagnosisProblem problem);

} // namespace quintaro::cli
