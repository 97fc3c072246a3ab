// The run's report: the calls as the engine reports them, the JSON document
// for scripts and the summary for a person.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/json_report.h"
#include "cli/run_report.h"
#include "cli/text_summary.h"

namespace {

using namespace std::chrono_literals;
using quintaro::Phase;
using quintaro::RunOutcome;
using quintaro::RunResult;
using quintaro::RunState;
using quintaro::cli::JsonReport;
using quintaro::cli::ReportOf;
using quintaro::cli::RunReport;
using quintaro::StepRecord;
using quintaro::StepRecorder;
using quintaro::cli::TextSummary;

// Reports text that does not parse and goes on; the object is then empty, so the caller's own
// checks fail after it.
QJsonObject Parsed(const std::string& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

// Sets only phase and duration. The TLS version stays unset, which the JSON checks below expect to
// see as null.
StepRecord Step(Phase phase, std::chrono::milliseconds duration)
{
    StepRecord step;
    step.phase = phase;
    step.duration = duration;
    return step;
}

// The error is left null for runs that ended without an exception; approved, refused and aborted
// runs use it that way.
RunOutcome Outcome(RunResult result, Phase phase, std::string message, std::exception_ptr error = nullptr)
{
    RunOutcome outcome;
    outcome.result = result;
    outcome.phase = phase;
    outcome.message = std::move(message);
    outcome.error = std::move(error);
    return outcome;
}

// A call that fails is never reported as ended, so Failed has to complete the open step itself;
// otherwise the list would lose the very call that went wrong.
TEST(StepRecorder, KeepsEachCallWithItsDurationAndClosesOneAFailureEnded)
{
    StepRecorder recorder;
    recorder.CallStarted(Phase::PreAuthorization);
    recorder.CallEnded(Phase::PreAuthorization, 120ms);
    recorder.CallStarted(Phase::AuthorizationConfirmation);
    // Comes with no CallEnded before it, which is how the recorder learns that the second call is
    // over.
    recorder.Failed(Phase::AuthorizationConfirmation, std::make_exception_ptr(std::runtime_error("x")));
    const std::vector<StepRecord> steps = recorder.Steps();
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].phase, Phase::PreAuthorization);
    EXPECT_EQ(steps[0].duration, 120ms);
    EXPECT_EQ(steps[1].phase, Phase::AuthorizationConfirmation);
    // No duration was passed for this step, so the test can only require that it is not negative.
    EXPECT_GE(steps[1].duration, 0ms);
    // Nothing reported a TLS version for the failed call, so it must stay empty.
    EXPECT_FALSE(steps[1].tlsVersion);
}

// Each outcome goes through ReportOf once, and the same report is then written as JSON and as
// text, so the two forms are checked against each other's facts.
TEST(RunReport, EachOutcomeInJsonAndInTheSummary)
{
    RunState state;
    state.authorization = "2024000123456789";
    const std::vector<StepRecord> steps = {Step(Phase::PreAuthorization, 85ms),
                                           Step(Phase::AuthorizationConfirmation, 40ms)};
    const struct {
        const char* name;
        RunOutcome outcome;
        // The signal that stopped the run, 0 if there was none. For the aborted row the empty
        // message is replaced by one naming it: "Teste interrompido por SIGTERM".
        int signal;
        const char* result;
        // Phases are numbered from 1 in the order of the run: pre-authorization is 1, its
        // confirmation 2 and the reversal 4.
        int phase;
        const char* operation;
        std::string message;
        std::string summaryFirstLine;
    } cases[] = {
        {"approved", Outcome(RunResult::Approved, Phase::Reversal, "Teste realizado com sucesso!!!"), 0, "approved",
         4, "executarEstorno", "Teste realizado com sucesso!!!", "Aprovado: Teste realizado com sucesso!!!"},
        {"refused", Outcome(RunResult::Refused, Phase::AuthorizationConfirmation, "Autorização não encontrada"), 0,
         "refused", 2, "confirmarAutorizacao", "Autorização não encontrada",
         "Recusado na fase 2 (confirmarAutorizacao): Autorização não encontrada"},
        // The error box's text: the innermost message, with a full stop.
        {"error",
         Outcome(RunResult::Error, Phase::AuthorizationConfirmation, "",
                 std::make_exception_ptr(std::runtime_error("Error sending data: (7) Couldn't connect"))),
         0, "error", 2, "confirmarAutorizacao", "Error sending data: (7) Couldn't connect.",
         "Erro na fase 2 (confirmarAutorizacao): Error sending data: (7) Couldn't connect."},
        {"aborted", Outcome(RunResult::Aborted, Phase::AuthorizationConfirmation, ""), SIGTERM, "aborted", 2,
         "confirmarAutorizacao", "Teste interrompido por SIGTERM",
         "Teste interrompido por SIGTERM, na fase 2 (confirmarAutorizacao)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunReport report = ReportOf(c.outcome, state, steps, c.signal);
        const QJsonObject json = Parsed(JsonReport(report));
        EXPECT_EQ(json["result"].toString().toStdString(), c.result);
        EXPECT_EQ(json["phase"].toInt(), c.phase);
        EXPECT_EQ(json["operation"].toString().toStdString(), c.operation);
        EXPECT_EQ(json["message"].toString().toStdString(), c.message);
        EXPECT_EQ(json["authorization"].toString().toStdString(), "2024000123456789");
        const QJsonArray jsonSteps = json["steps"].toArray();
        // Must hold before the steps are indexed below.
        ASSERT_EQ(jsonSteps.size(), 2);
        EXPECT_EQ(jsonSteps[0].toObject()["operation"].toString().toStdString(), "executarSolicitacao");
        EXPECT_EQ(jsonSteps[0].toObject()["duration_ms"].toInt(), 85);
        EXPECT_TRUE(jsonSteps[0].toObject()["tls_version"].isNull());
        EXPECT_EQ(jsonSteps[1].toObject()["operation"].toString().toStdString(), "confirmarAutorizacao");

        // Only the first line depends on the outcome. The authorization and the calls, 85 ms and
        // 40 ms, are the same in each row, even after an error or a signal.
        EXPECT_EQ(TextSummary(report), c.summaryFirstLine +
                                           "\nAutorização: 2024000123456789\n"
                                           "Chamadas: executarSolicitacao 85 ms, confirmarAutorizacao 40 ms\n");
    }
}

// The message mixes quotes, a line break, a backslash, a control character and the byte 0xFF,
// which never occurs in valid UTF-8. Parsed fails if any of them reaches the JSON unescaped.
TEST(RunReport, NoAuthorizationKeyWithoutOneAndValidJsonWhateverTheMessageHolds)
{
    const RunReport report = ReportOf(
        Outcome(RunResult::Refused, Phase::PreAuthorization, "Receita \"vencida\"\n\\ \x01 \xff fim - 05N"), {}, {}, 0);
    const std::string text = JsonReport(report);
    const QJsonObject json = Parsed(text);
    EXPECT_FALSE(json.contains("authorization"));
    EXPECT_TRUE(json["steps"].toArray().isEmpty());
    // All characters must come back as they were, except that 0xFF becomes U+FFFD, the replacement
    // character.
    EXPECT_EQ(json["message"].toString(), QString::fromUtf8("Receita \"vencida\"\n\\ \x01 \uFFFD fim - 05N"));
    EXPECT_EQ(TextSummary(report).find("Autorização"), std::string::npos);
}

// With no run there is no outcome and no step, only the exception, yet scripts still find a phase
// and an operation in the document.
TEST(RunReport, AnErrorBeforeTheRunCountsAgainstTheFirstPhase)
{
    const RunReport report = quintaro::cli::ReportOfError(
        std::make_exception_ptr(std::runtime_error("Unable to read /x/Quintaro.ini")));
    const QJsonObject json = Parsed(JsonReport(report));
    EXPECT_EQ(json["result"].toString(), "error");
    EXPECT_EQ(json["phase"].toInt(), 1);
    EXPECT_EQ(json["operation"].toString(), "executarSolicitacao");
    // The full stop is added by the report; the exception's text has none.
    EXPECT_EQ(json["message"].toString(), "Unable to read /x/Quintaro.ini.");
    EXPECT_EQ(json["error_class"].toString(), "other");
    // The key must be there with the value null. On this const object a missing key would read as
    // undefined, for which isNull is false.
    EXPECT_TRUE(json["transcript"].isNull());
}

TEST(RunReport, AnErrorIsExplainedAfterItsLineAndWithTheServicesReason)
{
    // State and steps are empty, so the summary expected below has no lines for an authorization
    // or for calls.
    RunReport report = ReportOf(Outcome(RunResult::Error, Phase::PreAuthorization, "",
                                        std::make_exception_ptr(std::runtime_error("Internal Server Error (500)"))),
                                {}, {}, 0);
    quintaro::FailureReport failure;
    failure.kind = quintaro::FailureClass::HttpErrorStatus;
    failure.id = "http_error_status";
    failure.headline = "A fase 1 de 4, pré-autorização, recebeu do servidor o erro HTTP 500 em vez de uma resposta.";
    failure.explanation = "O servidor respondeu com um erro HTTP.";
    failure.serviceReason = "Usuário inválido";
    // The explanation is attached after ReportOf, which knows only the outcome; both writers pick
    // it up from the report.
    report.failure = failure;
    report.transcript = "/x/runs/1.txt";
    // With an explanation the headline comes first, then the line with phase and error, the
    // explanation, and last the service's own reason. The transcript's path is not in this text,
    // only in the JSON.
    EXPECT_EQ(TextSummary(report), "A fase 1 de 4, pré-autorização, recebeu do servidor o erro HTTP 500 em vez de "
                                   "uma resposta.\n"
                                   "Erro na fase 1 (executarSolicitacao): Internal Server Error (500)\n"
                                   "O servidor respondeu com um erro HTTP.\n"
                                   "Motivo dado pelo serviço: Usuário inválido\n");
    const QJsonObject json = Parsed(JsonReport(report));
    // Taken from the failure's id; the report without a failure above gives "other".
    EXPECT_EQ(json["error_class"].toString(), "http_error_status");
    EXPECT_EQ(json["headline"].toString().toStdString(), failure.headline);
    EXPECT_EQ(json["service_reason"].toString(), QString::fromUtf8("Usuário inválido"));
    EXPECT_EQ(json["transcript"].toString(), "/x/runs/1.txt");
}

} // namespace
