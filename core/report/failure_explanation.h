// What kind of failure ended a run, and what it means for the operator, in
// Brazilian Portuguese, with the next step and whom to turn to. The class is
// chosen from the facts the error carries; the error's own text stays as it
// is and is never read back.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/run/open_authorization.h"

namespace quintaro {

enum class FailureClass {
    TlsVersionRefused,      // the server accepts none of the versions offered
    NoTlsVersionToOffer,    // only SSL 2.0 / 3.0 asked for
    TlsHandshakeFailed,     // any other failure of the secure channel
    CertificateUntrusted,   // no trusted authority vouches for it (self-signed included)
    CertificateExpired,
    CertificateNotYetValid,
    CertificateWrongName,
    HostNotFound,
    ConnectionRefused,      // refused or unreachable
    ConnectionLost,         // broke off while the request or the reply was under way
    ProxyFailure,
    TimedOut,
    HttpErrorStatus,
    ReplyNotSoap,           // a login page, a captive portal, an empty, huge or garbled reply
    ReplyBadNumber,         // a reply field that should hold a number holds something else
    ReplyBadDate,           // a reply field that should hold a date and time holds something else
    NoReplyRecord,          // a SOAP reply without the record the operation returns
    SoapFault,              // the service itself answered with a fault
    ServiceRefusal,         // the service refused a phase with its own message
    StationTool,
    SettingsNotWritable,
    PasswordKey,            // the key of the saved passwords is damaged, open to others or cannot be made
    LocalSetup,             // this machine's set-up: trusted certificates unreadable, TLS library not started
    Interrupted,            // the window was closed or the program got a signal
    Other,
};

// Where the operator changes what a run offers.
enum class FrontEnd { Window, Terminal };

// What the explanation says beyond the error's own facts.
struct ExplanationContext {
    FrontEnd frontEnd = FrontEnd::Window;
    int phase = 1;
    // The TLS versions phase 1 offered, as named ("TLS 1.1, TLS 1.2");
    // empty: the TLS library's defaults.
    std::string phaseOneVersions;
    // Who answered: the service, or the stand-in of a local trial.
    Environment environment = Environment::Homologation;
    // A local trial: the line of the stand-in's scenario that answered; 0:
    // its contract's rules did.
    int scenarioLine = 0;
};

struct FailureExplanation {
    FailureClass kind = FailureClass::Other;
    std::string id;           // a stable name for scripts: "tls_version_refused", ...
    // One sentence saying which phase failed and what failed: "A fase 2 de
    // 4, confirmação da autorização, não recebeu resposta do servidor em 60
    // segundos."
    std::string headline;
    std::string explanation;  // what happened and what to do
    // The service's own reason where the error's text leaves it out (a SOAP
    // fault sent with an HTTP error status); empty otherwise.
    std::string serviceReason;
    // What a failed station tool printed on standard error; empty otherwise.
    std::string toolErrorOutput;
};

// How every front end heads the station tool's standard error.
inline constexpr char kToolErrorOutputLabel[] = "Erro padrão da ferramenta da estação:";

// For the error that ended a run (the innermost one where errors nest).
FailureExplanation ExplainFailure(const std::exception_ptr& error, const ExplanationContext& context = {});
// For a phase the service refused.
FailureExplanation ExplainRefusal(const ExplanationContext& context);
// For a run stopped from outside.
FailureExplanation ExplainInterruption(const ExplanationContext& context);

// What an authorization left open means and how to reverse it: with the
// button the window offers, or the terminal program's command, which reads
// what it needs from the run's record when there is one.
std::string ExplainUnreversed(const OpenAuthorization& open, FrontEnd frontEnd, const std::string& recordPath);

// For a reversal the service refused: the same request again would be
// refused again, so no command is suggested.
std::string ExplainReversalRefused(const OpenAuthorization& open);

// The stable name of a class, as the explanation gives it in `id`.
std::string_view FailureId(FailureClass kind);
// The class a stable name stands for, as a record keeps it; none for a
// name no class has.
std::optional<FailureClass> FailureClassNamed(std::string_view id);

} // namespace quintaro
