#include "core/run/run_engine.h"

#include "core/text/digits.h"
#include "core/report/error_text.h"
#include "core/run/request_number.h"
#include "core/secrets/wipe.h"

namespace quintaro {
namespace {

using authorizer::AbortSignal;

// The status texts of each phase: accepted, refused.
struct PhaseTexts {
    const char* approved;
    const char* refused;
};

PhaseTexts TextsOf(Phase phase)
{
    switch (phase) {
    case Phase::PreAuthorization: return {"Solicitação Aprovada", "Solicitação Reprovada"};
    case Phase::AuthorizationConfirmation: return {"Autorização Aprovada", "Autorização Reprovada"};
    case Phase::ReceiptConfirmation:
        return {"Confirmação da Autorização Aprovada", "Falha na Confirmação da Autorização"};
    case Phase::Reversal: break;
    }
    return {"Extorno Aprovado", "Falha no Extorno"};
}

// Each call first checks the run's abort signal: nothing more is sent once
// the run is stopped.
template <class Reply, class Request>
ServiceCall<Reply, Request> CheckingAbort(const ServiceCall<Reply, Request>& call,
                                          const std::shared_ptr<const AbortSignal>& abort)
{
    return [call, abort](const Request& request, const authorizer::UsuarioFarmaciaDTO& credentials,
                         const authorizer::ServiceOptions& options) {
        abort->ThrowIfRaised();
        return call(request, credentials, options);
    };
}

ServiceCalls CheckingAbort(const ServiceCalls& calls, const std::shared_ptr<const AbortSignal>& abort)
{
    return {CheckingAbort(calls.requestAuthorization, abort), CheckingAbort(calls.confirmAuthorization, abort),
            CheckingAbort(calls.confirmReceipt, abort), CheckingAbort(calls.reverseSale, abort)};
}

std::string CountdownText(int secondsLeft)
{
    return "Aguardando " + std::to_string(secondsLeft) + " segundos para a próxima fase...";
}

} // namespace

std::string TlsVersionNames(tls::VersionSet versions)
{
    std::string text;
    for (const tls::VersionRow& row : tls::kVersions)
        if (versions.Contains(row.version)) text += (text.empty() ? "" : ", ") + std::string(row.name);
    return text;
}

const char* OperationName(Phase phase)
{
    switch (phase) {
    case Phase::PreAuthorization: return "executarSolicitacao";
    case Phase::AuthorizationConfirmation: return "confirmarAutorizacao";
    case Phase::ReceiptConfirmation: return "confirmarRecebimento";
    case Phase::Reversal: break;
    }
    return "executarEstorno";
}

RunEngine::RunEngine(RunServices services, RunObserver& observer)
    : services_(std::move(services)), observer_(observer), abort_(AbortSignal::Create())
{
}

RunOutcome RunEngine::Run(const RunChoices& choices)
{
    choices_ = choices;
    RunOutcome outcome;
    try {
        const bool approved = RunPhases(choices);
        outcome.result = approved ? RunResult::Approved : RunResult::Refused;
        outcome.phase = phase_;
        outcome.message = approved ? kSuccessMessage : refusal_;
    } catch (const authorizer::AbortError&) {
        outcome.result = RunResult::Aborted;
        outcome.phase = phase_;
    } catch (const std::exception& e) {
        outcome.result = RunResult::Error;
        outcome.phase = phase_;
        outcome.message = e.what();
        outcome.error = std::current_exception();
    } catch (...) {
        outcome.result = RunResult::Error;
        outcome.phase = phase_;
        outcome.error = std::current_exception();
    }
    if (outcome.result == RunResult::Error) {
        ReportFailure(ExplainFailure(outcome.error, Context()), ErrorBoxText(outcome.error));
        observer_.Failed(outcome.phase, outcome.error);
    }
    return outcome;
}

ExplanationContext RunEngine::Context() const
{
    return {services_.frontEnd, static_cast<int>(phase_), TlsVersionNames(choices_.tlsVersions)};
}

void RunEngine::ReportFailure(const FailureExplanation& why, const std::string& message)
{
    FailureReport report;
    report.refused = why.kind == FailureClass::ServiceRefusal;
    report.kind = why.kind;
    report.id = why.id;
    report.message = message;
    report.explanation = why.explanation;
    report.serviceReason = CutReason(secrets_.Apply(why.serviceReason));
    report.phase = static_cast<int>(phase_);
    report.operation = OperationName(phase_);
    if (services_.recordPath) report.recordPath = services_.recordPath();
    observer_.FailureReported(report);
}

bool RunEngine::RunPhases(const RunChoices& choices)
{
    phase_ = Phase::PreAuthorization;
    if (services_.saveFields) services_.saveFields();
    abort_->ThrowIfRaised();
    state_.requestNumber = DrawRequestNumber();
    state_.couponNumber = DrawRequestNumber();

    ShowStatus("Enviando Solicitação");
    if (!CallPhase(Phase::PreAuthorization, [&](const PhaseEnvironment& env, const Credentials& credentials) {
            PreAuthorizationRequest request;
            request.dataprescricao = std::chrono::floor<std::chrono::days>(authorizer::LocalNow());
            request.solicitacaofarmacia = state_.requestNumber;
            request.cnpj = DigitsOf(credentials.cnpj);
            request.cpf = DigitsOf(choices.buyerCpf);
            request.crm = kPrescriberCrm;
            request.ufCrm = kPrescriberCrmState;
            request.codBarras = choices.barcode;
            request.protocolos = choices.tlsVersions;
            request.enviarHora = choices.sendTimeOfDay;
            const auto authorized = RunPreAuthorization(env, credentials, request);
            if (!authorized) return false;
            state_.authorization = authorized->numAutorizacao;
            state_.authorizedQuantity = authorized->quantautorizada;
            state_.patientAmount = authorized->valorsubsidiadopaciente;
            state_.governmentAmount = authorized->valorsubsidiadogoverno;
            return true;
        }))
        return false;
    CountDown();

    if (!CallPhase(Phase::AuthorizationConfirmation,
                   [&](const PhaseEnvironment& env, const Credentials& credentials) {
                       return RunAuthorizationConfirmation(env, credentials, state_.requestNumber, state_.authorization,
                                                           state_.couponNumber);
                   }))
        return false;
    CountDown();

    if (!CallPhase(Phase::ReceiptConfirmation,
                   [&](const PhaseEnvironment& env, const Credentials& credentials) {
                       return RunReceiptConfirmation(env, credentials, state_.authorization, state_.couponNumber,
                                                     choices.barcode, state_.authorizedQuantity,
                                                     state_.governmentAmount, state_.patientAmount);
                   }))
        return false;
    CountDown();

    if (!CallPhase(Phase::Reversal, [&](const PhaseEnvironment& env, const Credentials& credentials) {
            // The CNPJ as it stands now: it may have been edited during the countdown.
            return RunReversal(env, credentials, state_.authorization, DigitsOf(credentials.cnpj), choices.barcode);
        }))
        return false;
    observer_.Succeeded(kSuccessMessage);
    return true;
}

bool RunEngine::CallPhase(Phase phase, const PhaseCall& call)
{
    phase_ = phase;
    const Credentials credentials = services_.readFields(*abort_);
    observer_.PhaseFieldsRead(credentials);
    secrets_.Add(credentials.pharmacyPassword);
    secrets_.Add(credentials.sellerPassword);

    PhaseEnvironment env;
    env.service = CheckingAbort(services_.service, abort_);
    env.options = services_.serviceOptions;
    env.options.abort = abort_;
    env.options.onExchange = [this, phase](const authorizer::ExchangeRecord& exchange) {
        observer_.CallExchanged(phase, exchange);
    };
    std::string refusal;
    bool refused = false;
    env.showMessage = [&](const std::string& message) {
        refusal = message;
        refused = true;
    };
    env.extractStationDna = [this](const std::string& cnpj, const std::string& cpf, const std::string& crm,
                                   const std::string& uf, const std::string& date) {
        const StationDna station = services_.stationDna(StationDnaQuery{cnpj, cpf, crm, uf, date}, *abort_);
        observer_.StationToolRan(station);
        return station.dna;
    };

    observer_.CallStarted(phase);
    const auto started = std::chrono::steady_clock::now();
    const bool approved = call(env, credentials);
    observer_.CallEnded(phase, std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started));
    const PhaseTexts texts = TextsOf(phase);
    if (!approved) {
        refusal_ = refused ? refusal : std::string();
        ReportFailure(ExplainRefusal(Context()), refusal_);
        observer_.Refused(phase, refusal_);
        ShowStatus(texts.refused);
        return false;
    }
    ShowStatus(texts.approved);
    return true;
}

void RunEngine::ShowStatus(const std::string& text) { observer_.StatusChanged(text); }

void RunEngine::CountDown()
{
    for (int secondsLeft = kCountdownSeconds - 1; secondsLeft >= 0; --secondsLeft) {
        abort_->ThrowIfRaised();
        observer_.CountdownStep(secondsLeft);
        ShowStatus(CountdownText(secondsLeft));
        services_.sleep(kCountdownStep, *abort_);
    }
    abort_->ThrowIfRaised();
}

} // namespace quintaro
