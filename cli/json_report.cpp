/*
 * Turns a run's report into one JSON text for other programs to read. JsonReport fills a
 * QJsonObject, nesting an array for the steps and objects for an unreversed authorization and a
 * reversal, and serializes it last. Several optional texts are left out when empty, while
 * tls_version, granted_at and transcript stay as null. ResultName words the result of both the run
 * and its reversal, and the JUnit report uses it too.
 */
#include "cli/json_report.h"

// Qt Core's JSON writer does the escaping and keeps the document valid UTF-8
// whatever bytes a service's message holds; Qt Core is the part of Qt that
// needs no display.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quintaro::cli {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

} // namespace

const char* ResultName(RunResult result)
{
    switch (result) {
    case RunResult::Approved: return "approved";
    case RunResult::Refused: return "refused";
    case RunResult::Error: return "error";
    // Aborted shares the final return, so a value outside the four names also yields "aborted".
    case RunResult::Aborted: break;
    }
    return "aborted";
}

std::string JsonReport(const RunReport& report)
{
    QJsonObject document;
    document.insert("result", ResultName(report.result));
    document.insert("phase", static_cast<int>(report.phase));
    document.insert("operation", OperationName(report.phase));
    document.insert("message", Text(report.message));
    if (!report.authorization.empty()) document.insert("authorization", Text(report.authorization));
    QJsonArray steps;
    for (const StepRecord& step : report.steps) {
        QJsonObject entry;
        entry.insert("operation", OperationName(step.phase));
        entry.insert("duration_ms", static_cast<qint64>(step.duration.count()));
        entry.insert("tls_version", step.tlsVersion ? QJsonValue(Text(*step.tlsVersion)) : QJsonValue());
        steps.append(entry);
    }
    // insert stores a copy, so the array goes in only once its entries are complete; a run without
    // steps still gets an empty list.
    document.insert("steps", steps);
    const std::optional<FailureReport>& failure = report.failure;
    if (failure) document.insert("headline", Text(failure->headline));
    if (failure && Explains(*failure)) {
        document.insert("error_class", Text(failure->id));
        document.insert("explanation", Text(failure->explanation));
        if (!failure->serviceReason.empty()) document.insert("service_reason", Text(failure->serviceReason));
        if (!failure->toolErrorOutput.empty()) document.insert("tool_stderr", Text(failure->toolErrorOutput));
    }
    // Without a failure this is an empty optional, so one test covers both that case and a failure
    // with nothing left unreversed.
    if (const auto open = failure ? failure->unreversed : std::nullopt) {
        QJsonObject unreversed;
        unreversed.insert("authorization", Text(open->authorization));
        unreversed.insert("cnpj", Text(open->cnpj));
        unreversed.insert("barcode", Text(open->barcode));
        unreversed.insert("environment", EnvironmentName(open->environment));
        if (!open->address.empty()) unreversed.insert("address", Text(open->address));
        unreversed.insert("granted_at",
                          open->grantedAt ? QJsonValue(Text(UtcTimeText(*open->grantedAt))) : QJsonValue());
        document.insert("unreversed_authorization", unreversed);
    }
    if (report.reversal) {
        QJsonObject reversal;
        reversal.insert("result", ResultName(report.reversal->result));
        reversal.insert("message", Text(report.reversal->message));
        document.insert("reversal", reversal);
    }
    document.insert("transcript", report.transcript.empty() ? QJsonValue() : QJsonValue(Text(report.transcript)));
    if (!report.supportReport.empty()) document.insert("support_report", Text(report.supportReport));
    // QJsonObject keeps its keys sorted, so the order of the inserts above doesn't show in the
    // text; Indented supplies the closing line break.
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace quintaro::cli
