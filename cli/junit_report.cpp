#include "cli/junit_report.h"

#include <libxml/xmlwriter.h>

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "core/run/open_authorization.h"
#include "core/run/phases.h"
#include "cli/json_report.h"

namespace quintaro::cli {
namespace {

// A JUnit document in memory through libxml2's writer, which escapes the
// texts and keeps the document well-formed.
class JUnitWriter {
public:
    // Tolerates a failed buffer by leaving the writer null too, so the one test below catches
    // either allocation failing. If the body throws, the members already built still free what
    // they hold.
    JUnitWriter() : buffer_(xmlBufferCreate()), writer_(buffer_ ? xmlNewTextWriterMemory(buffer_.get(), 0) : nullptr)
    {
        if (!writer_) throw std::bad_alloc();
        xmlTextWriterSetIndent(writer_.get(), 1);
        xmlTextWriterSetIndentString(writer_.get(), reinterpret_cast<const xmlChar*>("  "));
        Check(xmlTextWriterStartDocument(writer_.get(), "1.0", "UTF-8", nullptr));
    }

    // Each Start needs its own End, which closes the innermost open element. Attributes must
    // follow Start directly, before any text or child element.
    void Start(const char* element) { Check(xmlTextWriterStartElement(writer_.get(), Name(element))); }
    void End() { Check(xmlTextWriterEndElement(writer_.get())); }
    void Attribute(const char* name, const std::string& value)
    {
        Check(xmlTextWriterWriteAttribute(writer_.get(), Name(name), Name(value.c_str())));
    }
    void Text(const std::string& text) { Check(xmlTextWriterWriteString(writer_.get(), Name(text.c_str()))); }
    // An element holding only attributes, or attributes and a text.
    void Leaf(const char* element, std::initializer_list<std::pair<const char*, std::string>> attributes,
              const std::string& text = {})
    {
        Start(element);
        for (const auto& [name, value] : attributes) Attribute(name, value);
        // With no text the element closes itself, as in <skipped message="..."/>.
        if (!text.empty()) Text(text);
        End();
    }

    std::string Finish()
    {
        Check(xmlTextWriterEndDocument(writer_.get()));
        // The buffer is complete only after this, so it must come before the read below. It also
        // leaves writer_ null: nothing more can be written to this object.
        writer_.reset();  // flushes into the buffer
        return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_.get())),
                           static_cast<std::size_t>(xmlBufferLength(buffer_.get())));
    }

private:
    static const xmlChar* Name(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
    // The writer fails only for want of memory or on text that is no UTF-8.
    static void Check(int written)
    {
        // libxml2 returns the number of bytes written, which may be zero, and a negative number on
        // error.
        if (written < 0) throw std::runtime_error("não foi possível escrever o relatório JUnit");
    }

    struct BufferFree {
        void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
    };
    struct WriterFree {
        void operator()(xmlTextWriter* writer) const { xmlFreeTextWriter(writer); }
    };
    // Declared before writer_ so that it is built first and destroyed last: freeing the writer
    // flushes into this buffer.
    std::unique_ptr<xmlBuffer, BufferFree> buffer_;
    std::unique_ptr<xmlTextWriter, WriterFree> writer_;
};

// Seconds with milliseconds, as JUnit's time attributes take them.
std::string Seconds(std::chrono::milliseconds duration)
{
    char text[32];
    // The remainder is padded to three digits: 12045 ms gives 12 and 45, hence "12.045", and 75 ms
    // gives "0.075". Without the padding the latter would read as 0.75 seconds.
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(duration.count() / 1000),
                  static_cast<long long>(duration.count() % 1000));
    return text;
}

std::string Count(std::size_t count) { return std::to_string(count); }

// JUnitOfRun compares and subtracts the phases' numeric values, so this list has to hold them in
// ascending order, counting from 1 without gaps.
constexpr Phase kPhases[] = {Phase::PreAuthorization, Phase::AuthorizationConfirmation, Phase::ReceiptConfirmation,
                             Phase::Reversal};

// Adds up the steps of one phase, since a phase may have several: 300 ms and 450 ms give 750 ms. A
// phase without steps gives zero.
std::chrono::milliseconds TimeIn(const RunReport& report, Phase phase)
{
    std::chrono::milliseconds total{0};
    for (const StepRecord& step : report.steps)
        if (step.phase == phase) total += step.duration;
    return total;
}

std::string PhaseName(Phase phase) { return std::to_string(static_cast<int>(phase)) + " " + OperationName(phase); }

// What the failure element says: the class, the message, the explanation
// with the service's reason.
void WriteFailure(JUnitWriter& writer, const RunReport& report)
{
    const bool refused = report.result == RunResult::Refused;
    std::string type = report.errorClass;
    // Without a class the result's name stands in, so the type attribute is never empty.
    if (type.empty()) type = ResultName(report.result);
    std::string text = report.explanation;
    // The line break goes in only between two texts; a reason without an explanation stands alone.
    if (!report.serviceReason.empty()) text += (text.empty() ? "" : "\n") + report.serviceReason;
    // An aborted run also takes the "error" element, matching how JUnitOfRun counts it.
    writer.Leaf(refused ? "failure" : "error", {{"type", type}, {"message", report.message}}, text);
}

} // namespace

std::string JUnitOfRun(const RunReport& report, const RunSetting& setting)
{
    const bool approved = report.result == RunResult::Approved;
    const int ended = static_cast<int>(report.phase);
    std::size_t failures = 0;
    std::size_t errors = 0;
    // The conditional picks one of the two counters itself, and the assignment sets it to 1. A run
    // stops at one phase, so the two never add up to more than one.
    if (!approved) (report.result == RunResult::Refused ? failures : errors) = 1;
    std::chrono::milliseconds total{0};
    for (const StepRecord& step : report.steps) total += step.duration;

    JUnitWriter writer;
    writer.Start("testsuites");
    writer.Attribute("name", "quintaro-cli run");
    writer.Attribute("tests", Count(std::size(kPhases)));
    writer.Attribute("failures", Count(failures));
    writer.Attribute("errors", Count(errors));
    writer.Attribute("time", Seconds(total));
    writer.Start("testsuite");
    writer.Attribute("name", "quintaro-cli run");
    writer.Attribute("tests", Count(std::size(kPhases)));
    writer.Attribute("failures", Count(failures));
    writer.Attribute("errors", Count(errors));
    // Counts the phases after the one that ended the run: ending in phase 2 of 4 leaves 2 skipped.
    // It must agree with the "skipped" elements written in the loop below.
    writer.Attribute("skipped", Count(approved ? 0 : std::size(kPhases) - static_cast<std::size_t>(ended)));
    writer.Attribute("time", Seconds(total));

    writer.Start("properties");
    writer.Leaf("property", {{"name", "environment"}, {"value", EnvironmentName(setting.production)}});
    writer.Leaf("property", {{"name", "address"}, {"value", setting.address}});
    if (!report.authorization.empty())
        writer.Leaf("property", {{"name", "authorization"}, {"value", report.authorization}});
    writer.End();

    for (const Phase phase : kPhases) {
        const int number = static_cast<int>(phase);
        writer.Start("testcase");
        writer.Attribute("name", PhaseName(phase));
        writer.Attribute("classname", std::string("quintaro.run.") + OperationName(phase));
        writer.Attribute("time", Seconds(TimeIn(report, phase)));
        // A test case with neither child counts as passed, which is how phases before the ending
        // one appear, and all four of an approved run.
        if (!approved && number == ended) WriteFailure(writer, report);
        else if (!approved && number > ended) writer.Leaf("skipped", {{"message", "fase não alcançada"}});
        writer.End();
    }
    if (!report.transcript.empty()) writer.Leaf("system-out", {}, "Registro do teste: " + report.transcript);
    writer.End();
    writer.End();
    return writer.Finish();
}

std::string JUnitOfStandIn(const std::vector<ReportedCall>& calls)
{
    std::size_t failures = 0;
    std::chrono::milliseconds total{0};
    for (const ReportedCall& call : calls) {
        total += call.duration;
        // The same two conditions choose the "failure" element further down; change them together,
        // or the count will disagree with the cases. A refused call that was also answered with a
        // fault counts once.
        if (!call.summary.refusedBy.empty() || call.summary.result == "fault") ++failures;
    }

    JUnitWriter writer;
    writer.Start("testsuites");
    writer.Attribute("name", "quintaro-cli autorizador");
    writer.Attribute("tests", Count(calls.size()));
    writer.Attribute("failures", Count(failures));
    writer.Attribute("errors", "0");
    writer.Attribute("time", Seconds(total));
    writer.Start("testsuite");
    writer.Attribute("name", "quintaro-cli autorizador");
    writer.Attribute("tests", Count(calls.size()));
    writer.Attribute("failures", Count(failures));
    writer.Attribute("errors", "0");
    writer.Attribute("skipped", "0");
    writer.Attribute("time", Seconds(total));
    std::size_t number = 0;
    for (const ReportedCall& call : calls) {
        const standin::CallSummary& s = call.summary;
        const std::string operation = s.operation.empty() ? "(sem operação)" : s.operation;
        // The running number, from 1, keeps names distinct when calls repeat an operation, CNPJ
        // and authorization.
        std::string name = std::to_string(++number) + " " + operation;
        if (!s.cnpj.empty()) name += " CNPJ " + s.cnpj;
        if (!s.authorization.empty()) name += " autorização " + s.authorization;
        writer.Start("testcase");
        writer.Attribute("name", name);
        writer.Attribute("classname", "quintaro.autorizador." + operation);
        writer.Attribute("time", Seconds(call.duration));
        // The rule is tested before the fault, so a call with both is reported under the rule's
        // code.
        if (!s.refusedBy.empty()) {
            writer.Leaf("failure", {{"type", s.refusedBy}, {"message", s.message}},
                        "Recusada pela regra " + s.refusedBy + " do contrato: " + s.message);
        } else if (s.result == "fault") {
            writer.Leaf("failure", {{"type", "fault"}, {"message", s.message}}, "Respondida com falha SOAP: " + s.message);
        } else {
            // Output rather than a failure, so the case passes and still shows what was answered.
            writer.Leaf("system-out", {}, "Respondida: " + s.result + (s.message.empty() ? "" : " " + s.message));
        }
        writer.End();
    }
    writer.End();
    writer.End();
    return writer.Finish();
}

} // namespace quintaro::cli
