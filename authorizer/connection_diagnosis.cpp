/*
 * Fills one Diagnosis step by step and hands it to the progress callback after each part, so the
 * callback sees a record that is still growing. A step that leaves the next one nothing to work
 * with returns the record early, and an abort does the same with interrupted set. The TLS version
 * settled on in the loop is carried into the final GET, whose single reply yields both the clock
 * and the description.
 */
#include "authorizer/connection_diagnosis.h"

#include <algorithm>

#include "authorizer/endpoints.h"
#include "authorizer/operations.h"
#include "net/host_resolution.h"
#include "net/proxy_environment.h"
#include "base/error.h"

namespace authorizer {
namespace {

using base::CertificateCheck;
using base::ClockComparison;
using base::Diagnosis;
using base::DiagnosisPart;
using base::TlsAttempt;

using std::chrono::system_clock;

// An exclusive upper bound: together with kLowestOkStatus it accepts 200 to 299.
constexpr int kFirstStatusNotOk = 300;
constexpr int kLowestOkStatus = 200;

// Whole days to go; once past, minus the whole days since, and at least one.
std::optional<long> DaysLeft(const std::optional<system_clock::time_point>& notAfter, system_clock::time_point now)
{
    using std::chrono::days;
    if (!notAfter) return std::nullopt;
    // Zero still means valid: 5 hours to go gives 0 and 36 hours gives 1. Past the date, 5 hours
    // gives -1 and 50 hours gives -2, so the sign alone tells whether it has expired.
    if (*notAfter >= now) return static_cast<long>(std::chrono::floor<days>(*notAfter - now).count());
    return -std::max(1L, static_cast<long>(std::chrono::floor<days>(now - *notAfter).count()));
}

// The skew is positive when the server is ahead: a header of 12:00:10 received at 12:00:07.6 gives
// 10 - 7 = 3 seconds. Without a server time no skew is set.
ClockComparison ClockOf(const net::HttpProbe& reply)
{
    ClockComparison clock;
    clock.serverDate = reply.date.value_or("");
    // The header has whole seconds; this machine's time is cut to them as well.
    if (reply.serverTime)
        clock.skew = std::chrono::duration_cast<std::chrono::seconds>(
            *reply.serverTime - std::chrono::time_point_cast<std::chrono::seconds>(reply.dateReceivedAt));
    return clock;
}

base::ServiceDescription DescriptionOf(const net::HttpProbe& reply)
{
    base::ServiceDescription description;
    description.answered = reply.answered;
    description.status = reply.status;
    description.error = reply.error;
    // The status is tested too, so an error page that merely repeats the service's path does not
    // count as its description.
    description.namesService = reply.answered && reply.status >= kLowestOkStatus && reply.status < kFirstStatusNotOk &&
                               reply.body.find(kServiceName) != std::string::npos;
    return description;
}

} // namespace

Diagnosis DiagnoseConnection(const DiagnosisOptions& options, const base::DiagnosisProgress& progress)
{
    Diagnosis diagnosis;
    diagnosis.address = ServiceAddress(options.address, options.homologation);
    diagnosis.caFile = options.caFile;
    const net::ProbeTarget target = net::TargetOf(diagnosis.address);
    diagnosis.host = target.host;
    diagnosis.port = target.port;
    net::ProbeSettings settings;
    // Done outside the try block, as is reading the address, so these errors reach the caller
    // instead of ending up in the record.
    if (!options.caFile.empty()) settings.trust = net::TrustStore::FromFile(options.caFile);
    settings.connectTimeout = options.connectTimeout;
    settings.abort = options.abort.get();
    const auto tell = [&](DiagnosisPart part) {
        if (progress) progress(diagnosis, part);
    };

    try {
        if (settings.abort) settings.abort->ThrowIfRaised();
        diagnosis.resolution = net::ResolveHost(diagnosis.host);
        tell(DiagnosisPart::Resolution);
        diagnosis.proxy = net::HttpsProxyFor(diagnosis.host);
        tell(DiagnosisPart::Proxy);
        // A host that does not resolve here ends the run only when no proxy is set, since a proxy
        // can resolve the name itself.
        if (diagnosis.resolution->addresses.empty() && diagnosis.proxy->proxy.empty()) return diagnosis;

        diagnosis.connection = net::ProbeTcp(diagnosis.address, settings);
        tell(DiagnosisPart::Connection);
        if (!diagnosis.connection->connected) return diagnosis;

        // The certificate as the exchange meets it: over the highest version
        // the window offers that the server accepted; over TLS 1.3 when it
        // accepted none of them.
        std::optional<net::TlsProbe> seen;
        tls::Version seenWith = tls::Version::TLS13;
        for (const tls::Version version : tls::kSpokenVersions) {
            net::TlsProbe probe = net::ProbeTls(diagnosis.address, version, settings);
            TlsAttempt attempt;
            attempt.version = version;
            // The fields are copied, not moved, because the whole probe may be moved into seen
            // below.
            attempt.accepted = probe.accepted;
            attempt.cipher = probe.cipher;
            attempt.error = probe.error;
            diagnosis.tls.push_back(std::move(attempt));
            // The first accepted version is taken whatever it is; a later one replaces it only if
            // it has a window box. Getting the highest therefore relies on kSpokenVersions listing
            // those versions in ascending order.
            if (probe.accepted && (!seen || tls::RowOf(version).windowBox)) {
                seen = std::move(probe);
                seenWith = version;
            }
            // Reported once per version, so the callback receives this part repeatedly, with one
            // more attempt in the list each time.
            tell(DiagnosisPart::Tls);
        }
        if (!seen) return diagnosis;

        CertificateCheck certificate;
        certificate.seenWith = seenWith;
        certificate.facts = *seen->certificate;
        certificate.daysLeft = DaysLeft(certificate.facts.notAfter, system_clock::now());
        diagnosis.certificate = std::move(certificate);
        tell(DiagnosisPart::Certificate);

        const net::HttpProbe reply = net::ProbeGet(DescriptionAddress(diagnosis.address), seenWith, settings);
        diagnosis.clock = ClockOf(reply);
        diagnosis.description = DescriptionOf(reply);
        tell(DiagnosisPart::Clock);
        tell(DiagnosisPart::Description);
    } catch (const base::AbortError&) {
        // Parts filled before the abort stay in the record; other exceptions pass through to the
        // caller.
        diagnosis.interrupted = true;
    }
    return diagnosis;
}

} // namespace authorizer
