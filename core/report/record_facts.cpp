#include "core/report/record_facts.h"

#include <charconv>
#include <vector>

#include "core/report/failure_explanation.h"

namespace quintaro {
namespace {

// A value on one line: a backslash and a line break are escaped.
std::string Escaped(std::string_view value)
{
    std::string text;
    for (const char c : value) {
        if (c == '\\') text += "\\\\";
        else if (c == '\n') text += "\\n";
        else text += c;
    }
    return text;
}

std::string Unescaped(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == '\\' || value[i + 1] == 'n')) {
            text += value[++i] == 'n' ? '\n' : '\\';
            continue;
        }
        text += value[i];
    }
    return text;
}

std::string Line(std::string_view key, std::string_view value)
{
    return std::string(key) + ": " + Escaped(value) + "\n";
}

// "2 154 TLSv1.3": the phase, the milliseconds and the TLS version, "-" for none.
std::string CallValue(const StepRecord& step)
{
    return std::to_string(static_cast<int>(step.phase)) + " " + std::to_string(step.duration.count()) + " " +
           step.tlsVersion.value_or("-");
}

std::optional<StepRecord> CallOf(std::string_view value)
{
    int phase = 0;
    long long milliseconds = 0;
    const char* const end = value.data() + value.size();
    auto [afterPhase, phaseError] = std::from_chars(value.data(), end, phase);
    if (phaseError != std::errc() || phase < 1 || phase > 4 || afterPhase == end || *afterPhase != ' ') return {};
    auto [afterTime, timeError] = std::from_chars(afterPhase + 1, end, milliseconds);
    if (timeError != std::errc() || afterTime == end || *afterTime != ' ') return {};
    const std::string tls(afterTime + 1, end);
    StepRecord step;
    step.phase = static_cast<Phase>(phase);
    step.duration = std::chrono::milliseconds(milliseconds);
    if (tls != "-") step.tlsVersion = tls;
    return step;
}

} // namespace

std::string RecordFactsBlock(const SupportFacts& facts)
{
    std::string text = std::string("\n") + kRecordFactsHeading + "\n" + Line("program", facts.machine.program) +
                       Line("version", facts.machine.version) + Line("system", facts.machine.system) +
                       Line("libraries", facts.machine.libraries) + Line("address", facts.address) +
                       Line("environment", EnvironmentName(facts.environment)) + Line("cnpj", facts.cnpj) +
                       Line("login", facts.login) + Line("seller_cpf", facts.sellerCpf);
    for (const StepRecord& step : facts.steps) text += Line("call", CallValue(step));
    text += Line("message", facts.message);
    if (const auto& failure = facts.failure) {
        text += Line("failure_class", failure->id) + Line("headline", failure->headline);
        if (!failure->explanation.empty()) text += Line("explanation", failure->explanation);
        if (!failure->serviceReason.empty()) text += Line("service_reason", failure->serviceReason);
        if (failure->unreversed)
            text += Line("unreversed", failure->unreversed->authorization) +
                    Line("unreversed_explanation", failure->unreversedExplanation);
    }
    return text + "end\n";
}

std::optional<SupportFacts> RecordFactsOf(std::string_view record)
{
    const std::string heading = std::string("\n") + kRecordFactsHeading + "\n";
    const std::size_t start = record.rfind(heading);
    if (start == std::string_view::npos) return std::nullopt;
    std::string_view rest = record.substr(start + heading.size());

    SupportFacts facts;
    FailureReport failure;
    bool failed = false;
    while (!rest.empty()) {
        const std::size_t lineEnd = rest.find('\n');
        if (lineEnd == std::string_view::npos) return std::nullopt;  // cut short
        const std::string_view line = rest.substr(0, lineEnd);
        rest.remove_prefix(lineEnd + 1);
        if (line == "end") {
            if (failed) facts.failure = std::move(failure);
            return facts;
        }
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, colon);
        const std::string value = Unescaped(line.substr(colon + 2));
        if (key == "program") facts.machine.program = value;
        else if (key == "version") facts.machine.version = value;
        else if (key == "system") facts.machine.system = value;
        else if (key == "libraries") facts.machine.libraries = value;
        else if (key == "address") facts.address = value;
        else if (key == "environment") {
            const auto environment = EnvironmentNamed(value);
            if (!environment) return std::nullopt;
            facts.environment = *environment;
        } else if (key == "cnpj") facts.cnpj = value;
        else if (key == "login") facts.login = value;
        else if (key == "seller_cpf") facts.sellerCpf = value;
        else if (key == "call") {
            const auto step = CallOf(value);
            if (!step) return std::nullopt;
            facts.steps.push_back(*step);
        } else if (key == "message") facts.message = value;
        else if (key == "failure_class") {
            const auto kind = FailureClassNamed(value);
            if (!kind) return std::nullopt;
            failed = true;
            failure.kind = *kind;
            failure.id = value;
        } else if (key == "headline") failure.headline = value;
        else if (key == "explanation") failure.explanation = value;
        else if (key == "service_reason") failure.serviceReason = value;
        else if (key == "unreversed") {
            failure.unreversed.emplace();
            failure.unreversed->authorization = value;
        } else if (key == "unreversed_explanation") failure.unreversedExplanation = value;
        // A key this version does not know is left alone.
    }
    return std::nullopt;
}

} // namespace quintaro
