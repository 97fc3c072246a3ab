#include "core/diagnosis/diagnosis_verdict.h"

#include <algorithm>
#include <iterator>

namespace quintaro {
namespace {

using base::ChainCheck;
using base::CertificateFacts;
using base::Diagnosis;
using base::TlsAttempt;

// The one box of the highest version the server accepted that the window
// offers; failing that, no box, when the library's defaults reach it.
void Advise(const Diagnosis& diagnosis, DiagnosisVerdict& verdict)
{
    if (diagnosis.interrupted || diagnosis.tls.size() < std::size(tls::kSpokenVersions)) {
        verdict.advice = TlsAdvice::Untested;
        return;
    }
    const auto box = std::find_if(verdict.accepted.rbegin(), verdict.accepted.rend(),
                                  [](tls::Version v) { return tls::RowOf(v).windowBox; });
    if (box != verdict.accepted.rend()) {
        verdict.advice = TlsAdvice::TickOne;
        verdict.tick = *box;
    } else if (std::any_of(verdict.accepted.begin(), verdict.accepted.end(),
                           [](tls::Version v) { return tls::RowOf(v).libraryDefault; })) {
        verdict.advice = TlsAdvice::TickNone;
    } else {
        verdict.advice = TlsAdvice::NoneWorks;
    }
}

DiagnosisProblem FirstProblem(const Diagnosis& diagnosis, const DiagnosisVerdict& verdict)
{
    // What was found before the signal may not be all there is.
    if (diagnosis.interrupted || !diagnosis.resolution || !diagnosis.proxy) return DiagnosisProblem::Interrupted;
    // Through a proxy, the proxy resolves the name.
    if (diagnosis.resolution->addresses.empty() && diagnosis.proxy->proxy.empty()) return DiagnosisProblem::Resolution;
    if (!diagnosis.connection) return DiagnosisProblem::Interrupted;
    if (!diagnosis.connection->connected) return DiagnosisProblem::Connection;
    if (verdict.advice == TlsAdvice::Untested) return DiagnosisProblem::Interrupted;
    if (verdict.advice == TlsAdvice::NoneWorks) return DiagnosisProblem::NoTlsVersion;
    if (!diagnosis.certificate) return DiagnosisProblem::Interrupted;
    const CertificateFacts& facts = diagnosis.certificate->facts;
    switch (facts.chain) {
    case ChainCheck::NoTrustedIssuer: return DiagnosisProblem::CertificateUntrusted;
    case ChainCheck::Expired: return DiagnosisProblem::CertificateExpired;
    case ChainCheck::NotYetValid: return DiagnosisProblem::CertificateNotYetValid;
    case ChainCheck::Failed: return DiagnosisProblem::CertificateRefused;
    case ChainCheck::Passed: break;
    }
    if (!facts.hostMatches) return DiagnosisProblem::CertificateHost;
    return DiagnosisProblem::None;
}

} // namespace

DiagnosisVerdict Judge(const Diagnosis& diagnosis)
{
    DiagnosisVerdict verdict;
    verdict.reachable = diagnosis.connection && diagnosis.connection->connected;
    for (const TlsAttempt& attempt : diagnosis.tls)
        if (attempt.accepted) verdict.accepted.push_back(attempt.version);
    Advise(diagnosis, verdict);
    verdict.describesService = diagnosis.description && diagnosis.description->namesService;
    if (diagnosis.clock && diagnosis.clock->skew && std::chrono::abs(*diagnosis.clock->skew) >= kNotableClockSkew)
        verdict.notableClockSkew = diagnosis.clock->skew;
    verdict.problem = FirstProblem(diagnosis, verdict);
    return verdict;
}

} // namespace quintaro
