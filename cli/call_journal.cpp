/*
 * Turns one served call into a single JSON record ending in a line break. The summary's texts pass
 * through a helper that makes empty ones null, and the compact form keeps raw line breaks out, so
 * each call stays on one line.
 */
#include "cli/call_journal.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "standin/call_log.h"

namespace quintaro::cli {
namespace {

QJsonValue TextOrNull(const std::string& text)
{
    return text.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(text));
}

} // namespace

std::string JournalLine(const standin::ServedCall& call)
{
    const standin::CallSummary& s = call.summary;
    const bool fault = s.result == "fault";
    QJsonObject line;
    line.insert("time", QString::fromStdString(standin::LocalTimestamp(call.received)));
    line.insert("operation", TextOrNull(s.operation));
    line.insert("cnpj", TextOrNull(s.cnpj));
    line.insert("authorization", TextOrNull(s.authorization));
    line.insert("code", TextOrNull(s.result));
    line.insert("message", TextOrNull(s.message));
    line.insert("rule", TextOrNull(s.refusedBy));
    // For a fault the same text goes out under both message and fault.
    line.insert("fault", fault ? TextOrNull(s.message) : QJsonValue());
    line.insert("scenario_line", s.scenarioLine > 0 ? QJsonValue(s.scenarioLine) : QJsonValue());
    // The cast drops the fraction: 1.9 ms is written as 1.
    line.insert("duration_ms",
                static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(call.duration).count()));
    return QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

} // namespace quintaro::cli
