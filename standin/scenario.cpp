/*
 * Turns scenario text into rules and picks what they say of a call. ParseScenario cuts the text
 * into lines, Tokens cuts a line into words, and ParseRule checks the words and fills one rule; a
 * mistake throws ScenarioError with its line number. ScenarioFile holds the parsed rules behind a
 * shared pointer and, under its mutex, replaces them as a whole when the file's stamp changes.
 * Matching then runs on that snapshot after the lock is released.
 */
#include "standin/scenario.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "authorizer/served_calls.h"
#include "standin/check_digits.h"

namespace standin {
namespace {

using Kind = ScenarioAction::Kind;

struct Keyword {
    std::string_view word;
    Kind kind;
};
// Read both ways: ActionNamed goes from word to kind, KeywordOf from kind to word. A kind without
// an entry here could not be written in a scenario and would have an empty keyword. atrasar stays
// out because it sets a rule's delay, not an action.
constexpr Keyword kKeywords[] = {
    {"recusar", Kind::Refuse}, {"falhar", Kind::Fault},  {"fechar", Kind::Close},
    {"html", Kind::Html},      {"vazio", Kind::Empty},   {"erro-http", Kind::HttpError},
};
constexpr std::string_view kDelay = "atrasar";
// A delay longer than this is surely a mistake in the file.
constexpr std::chrono::minutes kMaxDelay{10};

struct Token {
    std::string text;
    // Lets ParseRule tell a text from a bare word: "fechar" in quotes is not taken as the action.
    bool quoted = false;
};

// The line's words; a quoted one may hold spaces and \" or \\. A # outside
// quotes starts a comment.
std::vector<Token> Tokens(std::string_view line, int number)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // A # counts only where a word would start, so ab#c is one word that keeps its #.
        if (i == line.size() || line[i] == '#') return tokens;
        Token token;
        if (line[i] == '"') {
            token.quoted = true;
            for (++i;; ++i) {
                if (i == line.size()) throw ScenarioError(number, "aspas sem fechamento");
                if (line[i] == '"') break;
                // The backslash is dropped only before a quote or another backslash: \" gives a
                // quote, while \n stays as two characters.
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
                token.text += line[i];
            }
            ++i;
            // Without this check "a"b would pass as two words.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                throw ScenarioError(number, "falta um espaço depois das aspas");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') token.text += line[i++];
        }
        // A quoted empty text is pushed too, so "" counts as an argument.
        tokens.push_back(std::move(token));
    }
}

std::optional<Kind> ActionNamed(std::string_view word)
{
    for (const Keyword& keyword : kKeywords)
        if (keyword.word == word) return keyword.kind;
    return std::nullopt;
}

std::chrono::milliseconds Duration(const Token& token, int line)
{
    const std::string& text = token.text;
    long long amount = 0;
    // Reads the leading digits and leaves end at the unit: 3s gives 3 and "s". For 1.5s the unit
    // would be ".5s", which is refused below.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), amount);
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    std::chrono::milliseconds delay{};
    // The amount is bounded before the unit is applied, so the conversion cannot overflow:
    // 86,400,000 taken as minutes is about 5.2e12 ms, well within 64 bits. The real limit,
    // kMaxDelay, is checked after it.
    if (error != std::errc() || amount < 0 || amount > 24LL * 3600 * 1000)
        throw ScenarioError(line, "duração inválida '" + text + "' (por exemplo 500ms, 3s ou 1min)");
    if (unit == "ms") delay = std::chrono::milliseconds(amount);
    else if (unit == "s") delay = std::chrono::seconds(amount);
    else if (unit == "min") delay = std::chrono::minutes(amount);
    else throw ScenarioError(line, "duração sem unidade '" + text + "' (ms, s ou min)");
    if (delay > kMaxDelay) throw ScenarioError(line, "atraso maior que 10min");
    return delay;
}

// The index counts in the whole token list, not from the first argument. When nothing stands there
// the fallback is used; otherwise the whole word must be a number from 100 to 599, so 200x is
// refused.
int HttpStatus(const std::vector<Token>& args, std::size_t at, int fallback, int line)
{
    if (at >= args.size()) return fallback;
    int status = 0;
    const std::string& text = args[at].text;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
    if (error != std::errc() || end != text.data() + text.size() || status < 100 || status > 599)
        throw ScenarioError(line, "status HTTP inválido '" + text + "'");
    return status;
}

// A text that goes into a reply must be one XML can carry.
void CheckTravels(const std::string& text, int line)
{
    try {
        // Lets the reply writer itself judge the text: a probe reply is written and dropped, and
        // an exception from it becomes an error naming the line. A bad text is thus found when the
        // scenario is loaded.
        authorizer::ConfirmacaoEstornoDTO probe;
        probe.descMensagemErro = text;
        authorizer::WriteCallReply(probe);
    } catch (const std::exception&) {
        throw ScenarioError(line, "o texto tem caracteres que não cabem numa resposta (o arquivo é UTF-8?)");
    }
}

// Needs at least one token, since the first is read unchecked; ParseScenario skips lines without
// any. The index at moves past each part: in "confirmarRecebimento 12345678000195 recusar 01R "x""
// it passes the operation, the CNPJ and the action, and stops at 3 with two arguments left.
ScenarioRule ParseRule(std::vector<Token> tokens, int line)
{
    ScenarioRule rule;
    std::size_t at = 0;
    rule.operation = tokens[at++].text;
    if (rule.operation != "*" && !authorizer::OperationNamed(rule.operation))
        throw ScenarioError(line, "operação desconhecida '" + rule.operation +
                                      "' (executarSolicitacao, confirmarAutorizacao, confirmarRecebimento, "
                                      "pesquisarAutorizacoes, executarEstorno ou *)");
    // The CNPJ is optional, so an unquoted second word that is no known action is taken for one. A
    // misspelt action also lands here, which is why the error below speaks of both.
    if (at < tokens.size() && !tokens[at].quoted && tokens[at].text != kDelay && !ActionNamed(tokens[at].text)) {
        rule.cnpj = DigitsOf(tokens[at].text);
        // The character test lets punctuation through, as in 12.345.678/0001-95, but refuses a
        // word with letters among its digits.
        if (rule.cnpj.size() != 14 || tokens[at].text.find_first_not_of("0123456789./-") != std::string::npos)
            throw ScenarioError(line, "'" + tokens[at].text + "' não é CNPJ nem ação (recusar, falhar, atrasar, "
                                                               "fechar, html, vazio, erro-http)");
        ++at;
    }
    if (at == tokens.size()) throw ScenarioError(line, "falta a ação");
    const Token& word = tokens[at++];
    const std::size_t argumentCount = tokens.size() - at;
    auto expectAtMost = [&](std::size_t count) {
        if (argumentCount > count) throw ScenarioError(line, "argumentos demais para '" + word.text + "'");
    };
    if (!word.quoted && word.text == kDelay) {
        if (argumentCount != 1) throw ScenarioError(line, "atrasar leva uma duração, por exemplo: atrasar 3s");
        rule.delay = Duration(tokens[at], line);
        return rule;
    }
    const std::optional<Kind> kind = word.quoted ? std::nullopt : ActionNamed(word.text);
    if (!kind) throw ScenarioError(line, "ação desconhecida '" + word.text + "'");
    rule.action.kind = *kind;
    switch (*kind) {
    case Kind::Refuse:
        // The count is tested first, so the reads of tokens[at] and tokens[at + 1] stay inside the
        // list.
        if (argumentCount != 2 || tokens[at].quoted || !tokens[at + 1].quoted || tokens[at].text.size() > 10)
            throw ScenarioError(line, "recusar leva um código e uma mensagem entre aspas, por exemplo: "
                                      "recusar 01R \"Cupom fiscal não confere\"");
        rule.action.code = tokens[at].text;
        rule.action.message = tokens[at + 1].text;
        CheckTravels(rule.action.code, line);
        CheckTravels(rule.action.message, line);
        break;
    case Kind::Fault:
        if (argumentCount != 1 || !tokens[at].quoted)
            throw ScenarioError(line, "falhar leva um texto entre aspas, por exemplo: falhar \"Serviço indisponível\"");
        rule.action.message = tokens[at].text;
        CheckTravels(rule.action.message, line);
        // Needed because a ScenarioAction starts with status 200.
        rule.action.status = 500;
        break;
    case Kind::Close:
        expectAtMost(0);
        break;
    case Kind::Html:
    case Kind::Empty:
        expectAtMost(1);
        rule.action.status = HttpStatus(tokens, at, 200, line);
        break;
    case Kind::HttpError:
        expectAtMost(1);
        rule.action.status = HttpStatus(tokens, at, 500, line);
        break;
    }
    return rule;
}

std::string ReadWhole(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("não foi possível abrir o arquivo");
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets failbit on text, not badbit on in, so it gives an empty string and a
    // scenario without rules.
    if (in.bad()) throw std::runtime_error("não foi possível ler o arquivo");
    return std::move(text).str();
}

} // namespace

std::string_view KeywordOf(ScenarioAction::Kind kind)
{
    for (const Keyword& keyword : kKeywords)
        if (keyword.kind == kind) return keyword.word;
    return {};
}

ScenarioMatch ScenarioRules::Match(std::string_view operation, std::string_view cnpj) const
{
    ScenarioMatch match;
    for (const ScenarioRule& rule : rules) {
        if (rule.operation != "*" && rule.operation != operation) continue;
        if (!rule.cnpj.empty() && rule.cnpj != cnpj) continue;
        if (rule.delay) {
            match.delay += *rule.delay;
        } else if (!match.action) {
            match.action = rule.action;
            match.line = rule.line;
        }
    }
    return match;
}

ScenarioRules ParseScenario(std::string_view text)
{
    ScenarioRules scenario;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank and comment lines are counted too, so the number agrees with what an editor shows.
        ++number;
        std::vector<Token> tokens = Tokens(line, number);
        if (!tokens.empty()) {
            scenario.rules.push_back(ParseRule(std::move(tokens), number));
            scenario.rules.back().line = number;
        }
    }
    return scenario;
}

ScenarioFile::ScenarioFile(std::filesystem::path file, std::function<void(std::string_view)> onProblem)
    : file_(std::move(file)), onProblem_(std::move(onProblem))
{
    // Taken before the file is read: a write that comes in between leaves an older stamp here, and
    // the next call reads the file again.
    stamp_ = StampNow();
    try {
        rules_ = std::make_shared<const ScenarioRules>(ParseScenario(ReadWhole(file_)));
    } catch (const std::exception& e) {
        throw std::runtime_error("Cenário " + file_.string() + ": " + e.what());
    }
}

std::optional<ScenarioFile::Stamp> ScenarioFile::StampNow() const
{
    struct stat status {};
    if (::stat(file_.c_str(), &status) != 0) return std::nullopt;
    return Stamp{static_cast<long long>(status.st_size),
                 static_cast<long long>(status.st_mtim.tv_sec) * 1'000'000'000LL + status.st_mtim.tv_nsec,
                 static_cast<unsigned long long>(status.st_ino)};
}

std::shared_ptr<const ScenarioRules> ScenarioFile::Current()
{
    std::lock_guard lock(mutex_);
    const std::optional<Stamp> now = StampNow();
    // Two empty stamps are equal as well, so a file that stays missing is reported once and not at
    // each call.
    if (now == stamp_) return rules_;
    // Set before parsing, so a version that fails is not parsed and reported again until the file
    // changes.
    stamp_ = now;
    try {
        if (!now) throw std::runtime_error("o arquivo sumiu");
        // If reading or parsing throws, the assignment does not happen and rules_ still points to
        // the previous set. The catch calls onProblem_ with mutex_ held, so that function must not
        // call Match on this object.
        rules_ = std::make_shared<const ScenarioRules>(ParseScenario(ReadWhole(file_)));
    } catch (const std::exception& e) {
        if (onProblem_)
            onProblem_("Cenário " + file_.string() + ": " + e.what() + "; as regras anteriores continuam valendo");
    }
    return rules_;
}

ScenarioMatch ScenarioFile::Match(std::string_view operation, std::string_view cnpj)
{
    // The temporary shared pointer keeps this snapshot alive until Match returns, even if another
    // thread replaces rules_ meanwhile.
    return Current()->Match(operation, cnpj);
}

} // namespace standin
