/*
 * Writes the facts of a run, a granted sale or a reversal as blocks of key: value lines inside a
 * record, and reads them back. Each block opens with the shared heading and closes with a line
 * "end"; BlocksOf finds the blocks again, and Escaped and Unescaped carry a value with line breaks
 * on its single line. RecordFactsOf searches from the last block backwards, while
 * AuthorizationFactsOf goes forwards and lets later blocks replace what earlier ones said. The key
 * names are the format, so the writing and the reading functions must agree on them.
 */
#include "core/report/record_facts.h"

#include <charconv>
#include <utility>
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

// Undoes Escaped in one pass from the left, so an escaped backslash followed by a plain n stays a
// backslash and an n and does not become a line break. A backslash before any other character, or
// at the very end, is kept as it stands.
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

// Reads back what CallValue wrote. For "2 154 TLSv1.3" the first from_chars stops at the space
// after 2, the second at the space after 154, and the rest is the TLS version. None when a number
// or the single space after it is missing, or the phase is not 1 to 4.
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

// The sale phase 1 opened, the keys a reversal reads.
std::string SaleLines(const OpenAuthorization& open)
{
    return Line("unreversed", open.authorization) + Line("unreversed_cnpj", open.cnpj) +
           Line("unreversed_barcode", open.barcode) +
           Line("unreversed_environment", EnvironmentName(open.environment)) +
           Line("unreversed_granted_at", open.grantedAt ? UtcTimeText(*open.grantedAt) : std::string("-")) +
           Line("unreversed_address", open.address);
}

// One block's lines in order; whole when it ran to its "end" with every line
// a key and a value.
struct Block {
    // The keys are views into the record's text and the values are unescaped copies, so a Block
    // must not outlive the record it was read from.
    std::vector<std::pair<std::string_view, std::string>> lines;
    bool whole = false;

    // The first value under a key, or null when the block lacks it. The "call" key can repeat, so
    // RunFactsOf walks the lines instead.
    const std::string* Value(std::string_view key) const
    {
        for (const auto& [name, value] : lines)
            if (name == key) return &value;
        return nullptr;
    }
};

std::vector<Block> BlocksOf(std::string_view record)
{
    // The heading counts only as a full line with a line break before it, which is why the block
    // writers start their text with an empty line.
    const std::string heading = std::string("\n") + kRecordFactsHeading + "\n";
    std::vector<Block> blocks;
    // The search resumes just past the last match, not past the block's end, so a block written
    // after one that was cut short is still found.
    for (std::size_t at = record.find(heading); at != std::string_view::npos; at = record.find(heading, at + 1)) {
        Block& block = blocks.emplace_back();
        std::string_view rest = record.substr(at + heading.size());
        for (std::size_t lineEnd = rest.find('\n'); lineEnd != std::string_view::npos; lineEnd = rest.find('\n')) {
            const std::string_view line = rest.substr(0, lineEnd);
            rest.remove_prefix(lineEnd + 1);
            if (line == "end") {
                block.whole = true;
                break;
            }
            // The first ": " divides key from value, so a value may contain ": " but a key may
            // not. A line without it ends the block, which then stays not whole.
            const std::size_t colon = line.find(": ");
            if (colon == std::string_view::npos) break;
            block.lines.emplace_back(line.substr(0, colon), Unescaped(line.substr(colon + 2)));
        }
    }
    return blocks;
}

// The sale a block names; none when it names none, or not all of it.
std::optional<OpenAuthorization> SaleOf(const Block& block)
{
    const std::string* number = block.Value("unreversed");
    const std::string* cnpj = block.Value("unreversed_cnpj");
    const std::string* barcode = block.Value("unreversed_barcode");
    const std::string* environment = block.Value("unreversed_environment");
    const std::string* grantedAt = block.Value("unreversed_granted_at");
    const std::string* address = block.Value("unreversed_address");
    if (!number || !cnpj || !barcode || !environment || !grantedAt || !address) return std::nullopt;
    const auto named = EnvironmentNamed(*environment);
    const auto when = UtcTimeFrom(*grantedAt);
    // A granting time of "-" means the time is unknown and is accepted; any other text that does
    // not parse voids the sale, as does an environment without a known name.
    if (!named || (!when && *grantedAt != "-")) return std::nullopt;
    return OpenAuthorization{*number, *cnpj, *barcode, *named, when, *address};
}

// Rebuilds the run's facts from a block. An unknown environment, an unknown failure class or a
// malformed call gives none for the whole block, rather than a report with a wrong fact in it.
std::optional<SupportFacts> RunFactsOf(const Block& block)
{
    SupportFacts facts;
    FailureReport failure;
    bool failed = false;
    for (const auto& [key, value] : block.lines) {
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
            // Calls keep the order of their lines; for the other keys a later line replaces an
            // earlier one.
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
            // A record from before the sale's other keys were kept names only its number.
            failure.unreversed = SaleOf(block).value_or(OpenAuthorization{});
            failure.unreversed->authorization = value;
        } else if (key == "unreversed_explanation") failure.unreversedExplanation = value;
        // A key this version does not know is left alone.
    }
    // Only a failure_class line makes the run a failed one; without it the other failure keys are
    // dropped.
    if (failed) facts.failure = std::move(failure);
    return facts;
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
        // An empty text needs no line, since a missing key reads back as an empty string.
        if (!failure->explanation.empty()) text += Line("explanation", failure->explanation);
        if (!failure->serviceReason.empty()) text += Line("service_reason", failure->serviceReason);
        // The sale's keys come from SaleLines, as in GrantedFactsBlock, so SaleOf reads both kinds
        // of block alike.
        if (failure->unreversed)
            text += SaleLines(*failure->unreversed) + Line("unreversed_explanation", failure->unreversedExplanation);
    }
    return text + "end\n";
}

std::optional<SupportFacts> RecordFactsOf(std::string_view record)
{
    const std::vector<Block> blocks = BlocksOf(record);
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        // A sale's own block tells nothing of the run.
        if (block->whole && !block->Value("program")) continue;
        // A block cut short ends the search: going on to an earlier one would give an older run
        // state as if it were the latest.
        if (!block->whole) return std::nullopt;
        return RunFactsOf(*block);
    }
    return std::nullopt;
}

std::string GrantedFactsBlock(const OpenAuthorization& open)
{
    return std::string("\n") + kRecordFactsHeading + "\n" + SaleLines(open) + "end\n";
}

std::string ReversedFactsBlock(const std::string& authorization)
{
    return std::string("\n") + kRecordFactsHeading + "\n" + Line("reversed", authorization) + "end\n";
}

// Follows the sale through the blocks in order. After a granted block for 81 and a reversed block
// for 81, nothing is open and reversed is "81"; with the granted block alone, 81 is open. A run's
// block that names neither a reversal nor a sale changes nothing.
std::optional<AuthorizationFacts> AuthorizationFactsOf(std::string_view record)
{
    std::optional<AuthorizationFacts> facts;
    for (const Block& block : BlocksOf(record)) {
        if (!block.whole) continue;
        if (const std::string* reversed = block.Value("reversed")) {
            facts = AuthorizationFacts{std::nullopt, *reversed, true};
        } else if (block.Value("unreversed_cnpj")) {
            const auto sale = SaleOf(block);
            // The number reversed earlier is carried over, so a sale still open does not wipe out
            // what is known of a reversal before it. When SaleOf gives none, whole turns false to
            // tell an incomplete sale from no sale.
            facts = AuthorizationFacts{sale, facts ? facts->reversed : std::string(), sale.has_value()};
        }
    }
    return facts;
}

} // namespace quintaro
