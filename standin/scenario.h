// The scenario (--cenario): rules that make chosen calls fail on purpose,
// per operation and optionally per CNPJ, read from a text file and read
// again whenever it changes. One rule a line, so a line number says where
// a mistake is and a diff shows what a test changed:
//
//   # comentário
//   confirmarRecebimento 12345678000195 recusar 01R "Cupom fiscal não confere"
//   executarEstorno atrasar 2s
//   * fechar
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// What a scenario makes of a call instead of the contract's answer.
struct ScenarioAction {
    enum class Kind {
        Refuse,    // recusar CÓDIGO "MENSAGEM": the operation's reply with that code and message
        Fault,     // falhar "TEXTO": a SOAP fault, HTTP 500
        Close,     // fechar: the connection closed without an answer
        Html,      // html [STATUS]: an HTML page, 200 unless given
        Empty,     // vazio [STATUS]: an empty body, 200 unless given
        HttpError, // erro-http [STATUS]: a status with a body that is no SOAP, 500 unless given
    };
    Kind kind = Kind::Refuse;
    std::string code;    // Refuse
    std::string message; // Refuse, Fault
    int status = 200;    // Html, Empty, HttpError
};

// The keyword of each kind, for the call's summary.
std::string_view KeywordOf(ScenarioAction::Kind kind);

// What the scenario says of one call: the delays of every matching
// `atrasar` rule add up; the first other rule that matches decides the
// answer; none: the contract answers.
struct ScenarioMatch {
    std::chrono::milliseconds delay{0};
    std::optional<ScenarioAction> action;
    int line = 0; // of the rule that decided the answer; 0: none did
};

struct ScenarioRule {
    std::string operation; // a wire name, or "*" for every operation
    std::string cnpj;      // digits; empty: any
    std::optional<std::chrono::milliseconds> delay; // atrasar; otherwise the action
    ScenarioAction action;
    int line = 0; // in the file, from 1
};

class ScenarioError : public std::runtime_error {
public:
    ScenarioError(int line, const std::string& message)
        : std::runtime_error("linha " + std::to_string(line) + ": " + message), line_(line) {}
    int Line() const { return line_; }

private:
    int line_;
};

struct ScenarioRules {
    std::vector<ScenarioRule> rules;
    ScenarioMatch Match(std::string_view operation, std::string_view cnpj) const;
};

// Throws ScenarioError at the first line that is no rule.
ScenarioRules ParseScenario(std::string_view text);

// The scenario file, read again on a call after it changed (its size,
// modification time or inode differ). A version that cannot be read keeps
// the last good rules and is reported once through onProblem.
class ScenarioFile {
public:
    // Throws std::runtime_error (the file and line) when the file cannot be
    // read or holds a line that is no rule.
    ScenarioFile(std::filesystem::path file, std::function<void(std::string_view)> onProblem);

    ScenarioMatch Match(std::string_view operation, std::string_view cnpj);

private:
    struct Stamp {
        long long size = -1;
        long long modifiedNs = 0;
        unsigned long long inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> StampNow() const;
    std::shared_ptr<const ScenarioRules> Current();

    std::filesystem::path file_;
    std::function<void(std::string_view)> onProblem_;
    std::mutex mutex_;
    std::optional<Stamp> stamp_; // of the version last read, good or not
    std::shared_ptr<const ScenarioRules> rules_;
};

} // namespace standin
