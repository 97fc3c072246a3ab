// What kind of failure ended a run, and what it means for the operator, in
// plain Portuguese, with what to do about it. The error's own text stays as
// it is; this only adds to it.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace quintaro {

enum class FailureClass {
    TlsVersionRefused,     // the server accepts none of the versions offered
    NoTlsVersionToOffer,   // only SSL 2.0 / 3.0 ticked
    TlsHandshakeFailed,    // any other failure of the secure channel
    CertificateUntrusted,
    CertificateExpired,
    CertificateWrongName,
    HostNotFound,
    ConnectionRefused,     // refused or unreachable
    ProxyFailure,
    TimedOut,
    HttpErrorStatus,
    ReplyNotSoap,          // a login page, a captive portal, an empty or garbled reply
    SoapFault,             // the service itself answered with a fault
    StationTool,
    SettingsNotWritable,
    Other,
};

struct FailureExplanation {
    FailureClass kind = FailureClass::Other;
    std::string id;           // a stable name for scripts: "tls_version_refused", ...
    std::string explanation;  // what it means and what to do
};

// What else is known of the failure besides the error itself.
struct FailureContext {
    // libcurl's own words on a certificate it refused ("certificate has
    // expired", "no alternative certificate subject name matches ...").
    std::string certificateProblem;
    bool proxyInUse = false;
};

FailureExplanation ExplainFailure(const std::exception_ptr& error, const FailureContext& context = {});

// The stable name of a class, as ExplainFailure gives it in `id`.
std::string_view FailureId(FailureClass kind);

} // namespace quintaro
