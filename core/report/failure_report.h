// The one account of a failed or refused run, built by the engine and laid
// out by each front end (the window's boxes, the terminal's summary, the
// JSON document, the run's record): what kind of failure, what it means and
// what to do, the service's own reason, where it happened, where the run's
// record is, and the sale it leaves open at the authorizer.
#pragma once

#include <optional>
#include <string>

#include "core/report/failure_explanation.h"
#include "core/run/open_authorization.h"

namespace quintaro {

struct FailureReport {
    bool refused = false;  // the service refused a phase; otherwise an error ended the run
    FailureClass kind = FailureClass::Other;
    std::string id;           // the class's stable name
    // In Portuguese, which phase failed and what failed, in one sentence.
    std::string headline;
    std::string message;      // the fixed text: the error box's, or the service's own refusal message
    std::string explanation;  // what it means and what to do, in Portuguese
    // The service's reason where the message leaves it out (a SOAP fault
    // sent with an HTTP error status), passwords masked; empty otherwise.
    std::string serviceReason;
    // What a failed station tool printed on standard error, cut as the
    // service's reason is; empty otherwise.
    std::string toolErrorOutput;
    int phase = 1;
    std::string operation;   // the service's operation of that phase
    std::string recordPath;  // the run's record; empty when it could not be written
    // The authorization phase 1 was granted and no reversal undid, and what
    // that means and how to reverse it, in Portuguese; none when the run
    // leaves nothing open.
    std::optional<OpenAuthorization> unreversed;
    std::string unreversedExplanation;
};

// Before the service's reason, wherever it is shown.
inline constexpr char kServiceReasonLabel[] = "Motivo dado pelo serviço: ";

// Whether the report explains what happened (a refusal or an error) rather
// than only saying the run was stopped.
inline bool Explains(const FailureReport& report) { return report.kind != FailureClass::Interrupted; }

// The service's reason, cut to a readable length (never inside a
// character), with the cut said.
inline constexpr std::size_t kServiceReasonLimit = 2048;
std::string CutReason(std::string reason);

// The first lines of the service's reason, for a box that shows the rest
// behind a button; the whole reason when it is short.
std::string FirstLinesOf(const std::string& reason, std::size_t lines = 3);

} // namespace quintaro
