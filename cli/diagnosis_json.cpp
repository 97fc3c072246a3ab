/*
 * Writes a finished diagnosis as one indented JSON document, drawn from the raw check results, the
 * verdict on them and a text the caller has made. A result that is missing shows as null, an empty
 * array or object, or the word untested, so the top-level keys stay the same from run to run. The
 * station object is the exception: its key is there only when that check was completed. Smaller
 * helpers build the nested objects and turn enumerators into the names a reader of the JSON
 * matches on.
 */
#include "cli/diagnosis_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/diagnosis_text.h"

namespace quintaro::cli {
namespace {

using namespace base;

constexpr char kAccepted[] = "accepted";
constexpr char kRefused[] = "refused";
constexpr char kUntested[] = "untested";  // the checks stopped before this version

QString Text(const std::string& text) { return QString::fromStdString(text); }
// The length is passed along because a string_view need not end in a NUL.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// "1.2".
QString Number(tls::Version version) { return Text(tls::RowOf(version).number); }

QJsonValue CertificateJson(const std::optional<CertificateCheck>& certificate)
{
    if (!certificate) return QJsonValue();
    QJsonObject json;
    json.insert("trusted", certificate->Trusted());
    json.insert("host_matches", certificate->facts.hostMatches);
    // The optional is tested, not the number, so 0 days left is written as 0 and null means the
    // count is not known.
    json.insert("days_left", certificate->daysLeft ? QJsonValue(static_cast<qint64>(*certificate->daysLeft)) : QJsonValue());
    json.insert("subject", Text(certificate->facts.subject));
    json.insert("issuer", Text(certificate->facts.issuer));
    json.insert("check", Text(certificate->facts.chainText));
    return json;
}

const char* KindName(ProgramKind kind)
{
    switch (kind) {
    case ProgramKind::Linux: return "linux";
    case ProgramKind::Windows64: return "windows64";
    case ProgramKind::Windows32: return "windows32";
    case ProgramKind::WindowsOther: return "windows_other";
    case ProgramKind::WindowsDamaged: return "windows_damaged";
    }
    return "linux";
}

QJsonValue TextOrNull(const std::string& text) { return text.empty() ? QJsonValue() : QJsonValue(Text(text)); }

// An empty toolPath means no tool was found; kind, wine_prefix_ready and ms are then null, so that
// they cannot be taken for results.
QJsonObject StationJson(const StationCheck& station)
{
    QJsonObject json;
    QJsonArray folders;
    for (const std::string& folder : station.folders) folders.append(Text(folder));
    json.insert("folders", folders);
    const bool found = !station.toolPath.empty();
    json.insert("tool", TextOrNull(station.toolPath));
    json.insert("kind", found ? QJsonValue(KindName(station.kind)) : QJsonValue());
    json.insert("wine_version", TextOrNull(station.wineVersion));
    // Three outcomes: null when there is no tool or it is not a Windows one, otherwise true or
    // false.
    json.insert("wine_prefix_ready", found && IsWindows(station.kind) ? QJsonValue(station.prefixReady) : QJsonValue());
    // Text that is present but empty stays an empty string here, unlike the fields that go through
    // TextOrNull.
    json.insert("dna", station.dna ? QJsonValue(Text(*station.dna)) : QJsonValue());
    json.insert("ms", found ? QJsonValue(static_cast<qint64>(station.duration.count())) : QJsonValue());
    json.insert("error", TextOrNull(station.error));
    return json;
}

} // namespace

// Gives a null pointer for None, so a caller must test the result before using it as text.
// CertificateHost leaves the switch and gets its name from the last return.
const char* ProblemName(DiagnosisProblem problem)
{
    switch (problem) {
    case DiagnosisProblem::None: return nullptr;
    case DiagnosisProblem::Interrupted: return "interrupted";
    case DiagnosisProblem::Resolution: return "resolution";
    case DiagnosisProblem::Connection: return "connection";
    case DiagnosisProblem::NoTlsVersion: return "no_tls_version";
    case DiagnosisProblem::CertificateUntrusted: return "certificate_untrusted";
    case DiagnosisProblem::CertificateExpired: return "certificate_expired";
    case DiagnosisProblem::CertificateNotYetValid: return "certificate_not_yet_valid";
    case DiagnosisProblem::CertificateRefused: return "certificate_refused";
    case DiagnosisProblem::CertificateHost: break;
    }
    return "certificate_host";
}

// The verdict's text is passed in because its wording also takes the signal, which this function
// does not receive.
std::string DiagnosisJson(const Diagnosis& diagnosis, const DiagnosisVerdict& verdict, const std::string& verdictText,
                          const std::optional<StationCheck>& station)
{
    QJsonObject document;
    document.insert("endpoint", Text(diagnosis.address));
    QJsonArray addresses;
    if (diagnosis.resolution)
        for (const std::string& address : diagnosis.resolution->addresses) addresses.append(Text(address));
    document.insert("resolution", addresses);
    // An empty proxy text counts as no proxy, just like a proxy result that is absent.
    const bool proxied = diagnosis.proxy && !diagnosis.proxy->proxy.empty();
    document.insert("proxy", proxied ? QJsonValue(Text(diagnosis.proxy->proxy)) : QJsonValue());
    document.insert("reachable", verdict.reachable);
    // Reading connection here needs verdict.reachable to be true only when connection holds a
    // value.
    document.insert("tcp_ms", verdict.reachable ? QJsonValue(static_cast<qint64>(diagnosis.connection->time.count()))
                                                : QJsonValue());

    QJsonObject versions;
    QJsonObject ciphers;
    // Every version starts as untested and each attempt then replaces its entry. With attempts of
    // 1.3 accepted and 1.2 refused, those two change, any other spoken version stays untested, and
    // ciphers gets an entry for 1.3 alone.
    for (const tls::Version version : tls::kSpokenVersions) versions.insert(Number(version), kUntested);
    for (const TlsAttempt& attempt : diagnosis.tls) {
        versions.insert(Number(attempt.version), attempt.accepted ? kAccepted : kRefused);
        if (attempt.accepted) ciphers.insert(Number(attempt.version), Text(attempt.cipher));
    }
    document.insert("tls", versions);
    document.insert("ciphers", ciphers);
    document.insert("certificate", CertificateJson(diagnosis.certificate));

    // Both the clock result and its skew may be absent; a known skew of zero is still written as
    // 0.
    const bool skewKnown = diagnosis.clock && diagnosis.clock->skew;
    document.insert("clock_skew_seconds",
                    skewKnown ? QJsonValue(static_cast<qint64>(diagnosis.clock->skew->count())) : QJsonValue());
    document.insert("service_description", verdict.describesService);
    const char* problem = ProblemName(verdict.problem);
    document.insert("problem", problem ? QJsonValue(problem) : QJsonValue());
    document.insert("verdict", Text(verdictText));
    QJsonArray tick;
    // The array holds one version at most; any advice other than TickOne leaves it empty.
    if (verdict.advice == TlsAdvice::TickOne) tick.append(Number(verdict.tick));
    document.insert("tick", tick);
    const std::string tlsOption = TlsOption(verdict);
    document.insert("tls_option", tlsOption.empty() ? QJsonValue() : QJsonValue(Text(tlsOption)));
    const std::string nextStep = NextStep(diagnosis, verdict);
    document.insert("next_step", nextStep.empty() ? QJsonValue() : QJsonValue(Text(nextStep)));
    if (station) document.insert("station", StationJson(*station));
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace quintaro::cli
