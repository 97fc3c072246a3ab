// The transcript of a run, written as the run goes: each status, the
// station tool's command line and output, and for each call what went over
// the wire both ways, then the result, with a failure explained. The
// requests come with their passwords masked by the writer; everything else
// is searched for them as it is written (see SecretMask for the rule on
// short ones).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/report/failure_report.h"
#include "core/run/run_engine.h"
#include "core/secrets/secret_mask.h"
#include "core/report/support_report.h"
#include "core/settings/credentials.h"
#include "core/report/transcript_file.h"

namespace quintaro {

// A body longer than this is kept up to here, and the cut is said.
inline constexpr std::size_t kTranscriptBodyLimit = 1024 * 1024;

// Text fit for the file: valid UTF-8, with invalid bytes and control
// characters other than line breaks and tabs written as \xNN.
std::string Printable(std::string_view text);

// The lines people read of a run's end (the reversal reads its keys, in
// record_facts.h), and those a reversal reads back from a record written
// before those keys named the sale: its heading, its result, and what a
// stopped run left open.
inline constexpr char kRecordHeading[] = ": registro de um ";
inline constexpr char kResultLabel[] = "Resultado: ";
inline constexpr char kUnreversedLabel[] = "Autorização não estornada: ";
inline constexpr char kReversedLabel[] = "Autorização estornada: ";
inline constexpr char kCnpjLabel[] = "CNPJ: ";
inline constexpr char kBarcodeLabel[] = "Código de barras: ";
inline constexpr char kEnvironmentLabel[] = "Ambiente: ";
inline constexpr char kGrantedAtLabel[] = "Concedida em: ";
inline constexpr char kAddressLabel[] = "Endereço: ";

class RunTranscript : public RunObserver {
public:
    // programName: "quintaro" or "quintaro-cli", for the heading; head:
    // where the calls go, as the report for support names them (its address
    // and environment; left out when it has no address); known: the fields
    // as they stand before the run, whose passwords are masked before the
    // head names the CNPJ and the login.
    RunTranscript(TranscriptFile file, const std::string& programName, const RunChoices& choices,
                  const SupportFacts& head = {}, const Credentials& known = {});
    // For phase 4 alone, reversing what a stopped run left open.
    RunTranscript(TranscriptFile file, const OpenAuthorization& reversal, const std::string& programName,
                  const SupportFacts& head = {}, const Credentials& known = {});

    // Passwords known before the run (the saved or given ones).
    void AddSecret(std::string_view secret);
    // A text that may quote what came from outside (the service's message,
    // an error's text) with every password the run knows masked, as people
    // may see it.
    std::string Masked(std::string_view text) const;

    const TranscriptFile& File() const { return file_; }

    // The result, once the run has ended; with a failure, its explanation;
    // and the authorization it reversed or left open.
    void RunEnded(const RunOutcome& outcome);
    // The result of the reversal sent at once after a run that stopped.
    void ReversalEnded(const RunOutcome& outcome);
    // Last, the facts of the report for support, as fixed lines.
    void FactsKept(const SupportFacts& facts);

    void StatusChanged(const std::string& text) override;
    void CountdownStep(int secondsLeft, const std::string& text) override;
    void Refused(Phase phase, const std::string& message) override;
    void Succeeded(const std::string& message) override;
    // The sale's keys go in at once: a record cut short still names it.
    void Granted(const OpenAuthorization& open) override;
    void Failed(Phase phase, const std::exception_ptr& error) override;
    void FailureReported(const FailureReport& report) override;
    void CallStarted(Phase phase) override;
    void StationToolRan(const StationDna& station) override;
    void PhaseFieldsRead(const Credentials& fields) override;
    void CallExchanged(Phase phase, const base::ExchangeRecord& exchange) override;

private:
    void Write(const std::string& text);
    void Line(const std::string& text);
    // The explanation of the failure told last, and the authorization the
    // run reversed or left open; forgets that failure.
    std::string Ending(const RunOutcome& outcome);

    mutable std::mutex mutex_;
    TranscriptFile file_;
    SecretMask mask_;
    std::optional<FailureReport> failure_;
    bool reversalOnly_ = false;  // the record of phase 4 alone
};

} // namespace quintaro
