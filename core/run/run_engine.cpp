/*
 * Drives a test sale through the phase rows, or the reversal row alone, and turns approval,
 * refusal, exception or abort into one outcome. Both entry points pass their steps to Outcome,
 * which catches what the steps throw; RunPhase reads the fields, prepares the environment, runs
 * the row and tells the observers. The current phase, the run state and the password mask are
 * members, because the failure report is built from them after the steps have ended. Refusals are
 * reported inside RunPhase, errors and aborts in Outcome.
 */
#include "core/run/run_engine.h"

#include <utility>

#include "core/text/digits.h"
#include "core/report/error_text.h"
#include "core/run/request_number.h"
#include "base/local_time.h"

namespace quintaro {
namespace {

using base::AbortSignal;

// Each call first checks the run's abort signal: nothing more is sent once
// the run is stopped.
template <class Reply, class Request>
ServiceCall<Reply, Request> CheckingAbort(const ServiceCall<Reply, Request>& call,
                                          const std::shared_ptr<const AbortSignal>& abort)
{
    // Captures copies of the call and of the shared pointer, so the wrapper does not depend on the
    // arguments it was made from.
    return [call, abort](const Request& request, const authorizer::UsuarioFarmaciaDTO& credentials,
                         const authorizer::ServiceOptions& options) {
        // The request is already built at this point, so an abort raised while the station tool
        // ran still keeps the pre-authorization from being sent.
        abort->ThrowIfRaised();
        return call(request, credentials, options);
    };
}

ServiceCalls CheckingAbort(const ServiceCalls& calls, const std::shared_ptr<const AbortSignal>& abort)
{
    return {CheckingAbort(calls.requestAuthorization, abort), CheckingAbort(calls.confirmAuthorization, abort),
            CheckingAbort(calls.confirmReceipt, abort), CheckingAbort(calls.reverseSale, abort)};
}

std::string ReversedMessage(const std::string& authorization)
{
    return "Autorização " + authorization + " estornada";
}

std::string CountdownText(int secondsLeft)
{
    return "Aguardando " + std::to_string(secondsLeft) + " segundos para a próxima fase...";
}

// A phase without a sending text of its own still says that its call is under
// way, so that the countdown's last text does not stand through a slow call.
std::string SendingText(const PhaseRow& row)
{
    if (row.texts.sending) return row.texts.sending;
    return "Enviando a " + PhasePosition(row.phase) + ": " + PhaseTitle(row.phase) + "...";
}

} // namespace

std::string TlsVersionNames(tls::VersionSet versions)
{
    std::string text;
    // The names follow the order of the version table, and the separator is added only once some
    // text exists.
    for (const tls::VersionRow& row : tls::kVersions)
        if (versions.Contains(row.version)) text += (text.empty() ? "" : ", ") + std::string(row.name);
    return text;
}

RunEngine::RunEngine(RunServices services, ObserverFanOut observers)
    : services_(std::move(services)), observers_(std::move(observers)), abort_(AbortSignal::Create())
{
}

RunOutcome RunEngine::Run(const RunChoices& choices)
{
    choices_ = choices;
    return Outcome([&] { return RunPhases(); });
}

RunOutcome RunEngine::Reverse(const OpenAuthorization& open)
{
    // Puts in place what an approved phase 1 would have left: the reversal request reads the open
    // sale, and Outcome reads the authorization number, which remains after the approval clears
    // the sale.
    state_.authorization = open.authorization;
    state_.open = open;
    reversing_ = true;
    RunOutcome outcome = Outcome([&] { return RunPhase(RowOf(Phase::Reversal)); });
    if (outcome.result == RunResult::Approved) outcome.message = ReversedMessage(open.authorization);
    return outcome;
}

RunOutcome RunEngine::Outcome(const std::function<bool()>& steps)
{
    RunOutcome outcome;
    try {
        const bool approved = steps();
        outcome.result = approved ? RunResult::Approved : RunResult::Refused;
        // RunPhase sets phase_ before it does anything else, so this names the phase that was
        // under way, in the handlers below as well.
        outcome.phase = phase_;
        outcome.message = approved ? kSuccessMessage : refusal_;
    } catch (const base::AbortError&) {
        outcome.result = RunResult::Aborted;
        outcome.phase = phase_;
    } catch (const std::exception& e) {
        outcome.result = RunResult::Error;
        outcome.phase = phase_;
        outcome.message = e.what();
        // Keeps the exception alive after the handler ends; the explanation and the Failed event
        // below still need it.
        outcome.error = std::current_exception();
    } catch (...) {
        outcome.result = RunResult::Error;
        outcome.phase = phase_;
        outcome.error = std::current_exception();
    }
    if (outcome.result == RunResult::Error) {
        ReportFailure(ExplainFailure(outcome.error, Context()), ErrorBoxText(outcome.error));
        observers_.Tell(&RunObserver::Failed, outcome.phase, outcome.error);
    }
    if (outcome.result == RunResult::Aborted) ReportFailure(ExplainInterruption(Context()), std::string());
    // Holds for a full run as well as for a reversal alone, since both end with the reversal row.
    if (outcome.result == RunResult::Approved && outcome.phase == Phase::Reversal)
        outcome.reversed = state_.authorization;
    return outcome;
}

ExplanationContext RunEngine::Context() const
{
    return {services_.frontEnd, static_cast<int>(phase_), TlsVersionNames(choices_.tlsVersions),
            services_.environment, services_.scenarioLine ? services_.scenarioLine() : 0};
}

void RunEngine::ReportFailure(const FailureExplanation& why, const std::string& message)
{
    FailureReport report;
    report.refused = why.kind == FailureClass::ServiceRefusal;
    report.kind = why.kind;
    report.id = why.id;
    report.message = message;
    // A reply's text quoted in them may echo a password.
    report.headline = secrets_.Apply(why.headline);
    // Masking comes before cutting in the lines below: a password cut in half would no longer
    // match the mask, and its first part would show.
    report.explanation = secrets_.Apply(why.explanation);
    report.serviceReason = CutReason(secrets_.Apply(why.serviceReason));
    report.toolErrorOutput = CutReason(secrets_.Apply(why.toolErrorOutput));
    report.phase = static_cast<int>(phase_);
    report.operation = OperationName(phase_);
    if (services_.recordPath) report.recordPath = services_.recordPath();
    // Still set when the run ended between the approvals of phases 1 and 4. A service that refuses
    // a reversal run alone gets its own explanation; other endings get the general one, which can
    // point to the record path set just above.
    if (state_.open) {
        report.unreversed = state_.open;
        report.unreversedExplanation = reversing_ && report.refused
                                           ? ExplainReversalRefused(*state_.open)
                                           : ExplainUnreversed(*state_.open, services_.frontEnd, report.recordPath);
    }
    observers_.Tell(&RunObserver::FailureReported, report);
}

bool RunEngine::RunPhases()
{
    // Set before the fields are saved, so a failure to write them is reported under phase 1.
    phase_ = Phase::PreAuthorization;
    if (services_.saveFields) services_.saveFields();
    abort_->ThrowIfRaised();
    // Drawn once per run, before the loop, because later phases must repeat the numbers that
    // earlier ones sent.
    state_.requestNumber = DrawRequestNumber();
    state_.couponNumber = DrawRequestNumber();

    for (const PhaseRow& row : PhaseRows()) {
        // The wait stands before each phase but the first, so four rows give three countdowns.
        if (row.phase != Phase::PreAuthorization) CountDown();
        if (!RunPhase(row)) return false;
    }
    observers_.Tell(&RunObserver::Succeeded, std::string(kSuccessMessage));
    return true;
}

bool RunEngine::RunPhase(const PhaseRow& row)
{
    phase_ = row.phase;
    observers_.Tell(&RunObserver::StatusChanged, SendingText(row));
    const Credentials credentials = services_.readFields(*abort_);
    observers_.Tell(&RunObserver::PhaseFieldsRead, credentials);
    // Registered before the call, so text from a failure of this phase is already masked.
    // Passwords of earlier phases stay in the mask if the fields change in between.
    secrets_.Add(credentials.pharmacyPassword);
    secrets_.Add(credentials.sellerPassword);

    PhaseEnvironment env;
    env.service = CheckingAbort(services_.service, abort_);
    env.options = services_.serviceOptions;
    env.environment = services_.environment;
    // Must follow the copy of serviceOptions above, which would otherwise overwrite the signal and
    // the observer set here.
    env.options.abort = abort_;
    env.options.onExchange = [this, phase = row.phase](const base::ExchangeRecord& exchange) {
        observers_.Tell(&RunObserver::CallExchanged, phase, exchange);
    };
    env.choices = choices_;
    env.cnpjDigits = DigitsOf(credentials.cnpj);
    env.today = std::chrono::floor<std::chrono::days>(base::LocalNow());
    env.stationDna = [this](const StationDnaQuery& query) {
        const StationDna station = services_.stationDna(
            query, *abort_, [this](const std::string& text) { observers_.Tell(&RunObserver::StatusChanged, text); });
        observers_.Tell(&RunObserver::StationToolRan, station);
        return station.dna;
    };

    observers_.Tell(&RunObserver::CallStarted, row.phase);
    // The measured time covers the whole row, including building the request, so in phase 1 it
    // includes the station tool. If the row throws, CallEnded is not told.
    const auto started = std::chrono::steady_clock::now();
    const PhaseResult result = row.run(env, credentials, state_);
    observers_.Tell(&RunObserver::CallEnded, row.phase,
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started));
    if (!result.approved) {
        refusal_ = result.refusal;
        // The report goes out before the Refused event and the status text, the order that
        // RunObserver promises.
        ReportFailure(ExplainRefusal(Context()), refusal_);
        observers_.Tell(&RunObserver::Refused, row.phase, refusal_);
        observers_.Tell(&RunObserver::StatusChanged, std::string(row.texts.refused));
        return false;
    }
    if (row.phase == Phase::PreAuthorization && state_.open) observers_.Tell(&RunObserver::Granted, *state_.open);
    observers_.Tell(&RunObserver::StatusChanged, std::string(row.texts.approved));
    return true;
}

void RunEngine::CountDown()
{
    // With kCountdownSeconds at 6 this shows 5, 4, 3, 2, 1 and 0, one step each, so the wait lasts
    // six seconds.
    for (int secondsLeft = kCountdownSeconds - 1; secondsLeft >= 0; --secondsLeft) {
        abort_->ThrowIfRaised();
        observers_.Tell(&RunObserver::CountdownStep, secondsLeft, CountdownText(secondsLeft));
        services_.sleep(kCountdownStep, *abort_);
    }
    // Catches an abort raised as the last wait ended, before the next phase reads its fields.
    abort_->ThrowIfRaised();
}

} // namespace quintaro
