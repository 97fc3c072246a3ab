// The scenario file: its lines read into rules or refused with their line
// number, what each action makes of a call, and the file read again when
// it changes, keeping the last good rules when a new version is wrong.
#include <gtest/gtest.h>

#include <fstream>

#include "standin/scenario.h"
#include "tests/standin/contract_calls.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace standintest;
using standin::HttpAnswer;
using standin::ParseScenario;
using standin::ScenarioAction;
using standin::ScenarioError;
using namespace std::chrono_literals;

TEST(ScenarioFormat, EachActionIsReadFromItsLine)
{
    // Ten lines give eight rules, as the comment line and the blank one count for nothing. The
    // first rule carries a trailing comment after its quoted message, and the closing rule ends in
    // a carriage return; neither may leak into what is read.
    const standin::ScenarioRules scenario = ParseScenario(
        "# comentário\n"
        "\n"
        "confirmarRecebimento 12345678000195 recusar 01R \"Cupom fiscal não confere\"  # por CNPJ\n"
        "executarSolicitacao 12.345.678/0001-95 falhar \"Servidor \\\"ocupado\\\"\"\n"
        "executarEstorno atrasar 1500ms\n"
        "* fechar\r\n"
        "pesquisarAutorizacoes html 502\n"
        "confirmarAutorizacao vazio\n"
        "executarEstorno erro-http\n"
        "executarEstorno erro-http 503\n");
    // An assertion that stops the test, because the checks below index into the rules.
    ASSERT_EQ(scenario.rules.size(), 8u);
    const auto& refuse = scenario.rules[0];
    EXPECT_EQ(refuse.operation, "confirmarRecebimento");
    EXPECT_EQ(refuse.cnpj, "12345678000195");
    EXPECT_EQ(refuse.action.kind, ScenarioAction::Kind::Refuse);
    EXPECT_EQ(refuse.action.code, "01R");
    EXPECT_EQ(refuse.action.message, "Cupom fiscal não confere");
    // Written with punctuation in the file and kept as bare digits, so that both spellings match
    // the same pharmacy.
    EXPECT_EQ(scenario.rules[1].cnpj, "12345678000195");
    EXPECT_EQ(scenario.rules[1].action.kind, ScenarioAction::Kind::Fault);
    // A backslash before a quotation mark keeps it inside the message instead of ending it.
    EXPECT_EQ(scenario.rules[1].action.message, "Servidor \"ocupado\"");
    EXPECT_EQ(scenario.rules[2].delay, 1500ms);
    EXPECT_EQ(scenario.rules[3].operation, "*");
    EXPECT_EQ(scenario.rules[3].action.kind, ScenarioAction::Kind::Close);
    EXPECT_EQ(scenario.rules[4].action.kind, ScenarioAction::Kind::Html);
    EXPECT_EQ(scenario.rules[4].action.status, 502);
    EXPECT_EQ(scenario.rules[5].action.kind, ScenarioAction::Kind::Empty);
    // The status is optional and its default depends on the action: 200 for an empty answer, 500
    // for an HTTP error, as the next two checks show with and without a number.
    EXPECT_EQ(scenario.rules[5].action.status, 200);
    EXPECT_EQ(scenario.rules[6].action.status, 500);
    EXPECT_EQ(scenario.rules[7].action.status, 503);
}

TEST(ScenarioFormat, ALineThatIsNoRuleIsRefusedWithItsNumber)
{
    // Among these are a misspelt operation, an unknown action, a CNPJ one digit short, a refusal
    // without its message, a message without quotes or with text after them, a delay without a
    // unit and a status given twice.
    const char* cases[] = {
        "executarSolicitacaoo recusar 01S \"x\"",
        "executarSolicitacao rejeitar 01S \"x\"",
        "executarSolicitacao 1234567800019 recusar 01S \"x\"",
        "executarSolicitacao",
        "executarSolicitacao 12345678000195",
        "executarSolicitacao recusar 01S",
        "executarSolicitacao recusar 01S Sem aspas",
        "executarSolicitacao recusar \"01S\" \"x\"",
        "executarSolicitacao recusar 01S \"sem fim",
        "executarSolicitacao recusar 01S \"x\"y",
        "executarSolicitacao recusar 01S \"\xC3\x28\"",
        "executarSolicitacao falhar sem-aspas",
        "executarSolicitacao atrasar 3",
        "executarSolicitacao atrasar 3h",
        "executarSolicitacao atrasar 11min",
        "executarSolicitacao atrasar -1s",
        "executarSolicitacao atrasar",
        "executarSolicitacao html 99",
        "executarSolicitacao html duzentos",
        "executarSolicitacao vazio 200 201",
        "executarSolicitacao fechar agora",
    };
    for (const char* line : cases) {
        try {
            // Two good lines come first, one of them a comment, so the expected number 3 proves
            // that comment lines are counted and that reading got past the valid rule.
            ParseScenario(std::string("# primeira\n* atrasar 1ms\n") + line + "\n");
            ADD_FAILURE() << line << ": read";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.Line(), 3) << line;
            // Searching backwards from position 0 finds the text only at the very start, so this
            // checks a prefix.
            EXPECT_EQ(std::string(e.what()).rfind("linha 3: ", 0), 0u) << e.what();
        }
    }
}

TEST(ScenarioFormat, DelaysAddUpAndTheFirstOtherMatchingRuleDecides)
{
    const standin::ScenarioRules scenario = ParseScenario("* atrasar 1s\n"
                                                          "executarEstorno 11222333000181 recusar 09E \"outra\"\n"
                                                          "executarEstorno atrasar 250ms\n"
                                                          "executarEstorno fechar\n"
                                                          "executarEstorno vazio\n");
    const standin::ScenarioMatch other = scenario.Match("executarEstorno", "11222333000181");
    // The delay for all operations and the one for this operation add up, 1000 + 250 = 1250 ms,
    // even though the second stands below the refusal that decides the call.
    EXPECT_EQ(other.delay, 1250ms);
    ASSERT_TRUE(other.action);
    EXPECT_EQ(other.action->kind, ScenarioAction::Kind::Refuse);
    const standin::ScenarioMatch any = scenario.Match("executarEstorno", kCnpj);
    ASSERT_TRUE(any.action);
    // The refusal is for another CNPJ, so closing is the first action that matches, and the empty
    // answer after it is never reached.
    EXPECT_EQ(any.action->kind, ScenarioAction::Kind::Close);
    const standin::ScenarioMatch none = scenario.Match("executarSolicitacao", kCnpj);
    EXPECT_EQ(none.delay, 1s);
    // A delay alone is no action, so the call is left to the contract.
    EXPECT_FALSE(none.action);
}

// Gives each test a scenario file in its own folder, a handler that reads it, and a list of the
// problems the handler reports. Tests rewrite the file while the handler lives, since picking up
// the change is part of what they check.
class ScenarioCalls : public ::testing::Test {
protected:
    // As an editor saves: a new file put in place of the old.
    void Write(const std::string& rules)
    {
        const auto next = folder_.path() / "cenario.novo";
        std::ofstream(next, std::ios::binary) << rules;
        // The rename puts the finished file in place in one step, so the handler cannot read one
        // that is half written.
        std::filesystem::rename(next, file_);
    }

    std::unique_ptr<standin::CallHandler> Handler(const std::string& rules)
    {
        Write(rules);
        standin::ContractSettings settings = TrialSettings();
        settings.scenario = file_;
        // The callback stores into the fixture, so the handler must not outlive it. The tests keep
        // the handler in a local variable, which goes first.
        settings.onScenarioProblem = [this](std::string_view problem) { problems_.emplace_back(problem); };
        return standin::MakeContractHandler(settings);
    }

    // Sends a new pre-authorization and returns its result code, which shows whose answer it was:
    // 00S when the contract granted it, or the code of the rule that refused it.
    std::string Code(standin::CallHandler& handler)
    {
        return Call(handler, PreAuthorization()).inAutorizacaoSolicitacao;
    }

    // Must stay above file_, whose initial value is built from this folder's path.
    testsupport::TempDir folder_;
    std::filesystem::path file_ = folder_.path() / "cenario.txt";
    std::vector<std::string> problems_;
};

TEST_F(ScenarioCalls, EachActionAnswersAsItSays)
{
    const struct {
        const char* rule;
        HttpAnswer::Kind kind;
        int status;
        const char* contentType;
        const char* bodyHas; // empty: the body is empty
        const char* result;
    } cases[] = {
        {"recusar 77S \"Receita vencida\"", HttpAnswer::Kind::Reply, 200, "text/xml; charset=utf-8", "Receita vencida",
         "77S"},
        {"falhar \"Banco de dados fora do ar\"", HttpAnswer::Kind::Reply, 500, "text/xml; charset=utf-8",
         "<faultstring>Banco de dados fora do ar</faultstring>", "fault"},
        {"fechar", HttpAnswer::Kind::CloseConnection, 200, "text/xml; charset=utf-8", "", "fechada"},
        {"html", HttpAnswer::Kind::Reply, 200, "text/html; charset=utf-8", "<html>", "html"},
        {"html 502", HttpAnswer::Kind::Reply, 502, "text/html; charset=utf-8", "<html>", "html"},
        {"vazio", HttpAnswer::Kind::Reply, 200, "text/xml; charset=utf-8", "", "vazio"},
        {"erro-http", HttpAnswer::Kind::Reply, 500, "text/plain; charset=utf-8", "Internal Server Error",
         "erro-http 500"},
    };
    for (const auto& c : cases) {
        // Rewrites the file and makes a new handler for each case, so no rule carries over to the
        // next.
        const auto handler = Handler(std::string("executarSolicitacao ") + c.rule + "\n");
        const standin::HandledCall handled = Handle(*handler, PreAuthorization());
        EXPECT_EQ(handled.answer.kind, c.kind) << c.rule;
        EXPECT_EQ(handled.answer.status, c.status) << c.rule;
        EXPECT_EQ(handled.answer.contentType, c.contentType) << c.rule;
        // Searching for an empty text succeeds in any body, so the cases that expect none need the
        // exact comparison instead.
        if (*c.bodyHas) {
            EXPECT_NE(handled.answer.body.find(c.bodyHas), std::string::npos) << handled.answer.body;
        } else {
            EXPECT_EQ(handled.answer.body, "") << c.rule;
        }
        // The summary holds the code of a refusal, and for the other actions a word for what was
        // done, such as "fault" or "html".
        EXPECT_EQ(handled.summary.result, c.result) << c.rule;
        EXPECT_EQ(handled.summary.operation, "executarSolicitacao");
        EXPECT_EQ(handled.summary.cnpj, kCnpj);
        EXPECT_EQ(handled.answer.delay, 0ms);
    }
}

TEST_F(ScenarioCalls, ARefusalGrantsNothingAndADelayLetsTheContractAnswer)
{
    const auto handler = Handler("executarSolicitacao atrasar 2s\n"
                                 "executarEstorno recusar 03E \"Estorno bloqueado\"\n");
    const standin::HandledCall granted = Handle(*handler, PreAuthorization());
    // The delay is handed back as part of the answer, beside a reply the contract made as usual.
    EXPECT_EQ(granted.answer.delay, 2s);
    EXPECT_EQ(granted.summary.result, "00S");
    const auto authorization = soap::ReadReply<AutorizacaoDTO>(granted.answer.body)->nuAutorizacao;
    const standin::HandledCall refused = Handle(*handler, Reversal(authorization));
    EXPECT_EQ(refused.summary.result, "03E");
    // The summary still names the authorization the call was about, though the scenario and not
    // the contract refused it.
    EXPECT_EQ(refused.summary.authorization, authorization);
    const auto reply = soap::ReadReply<ConfirmacaoEstornoDTO>(refused.answer.body);
    EXPECT_EQ(reply->inSituacaoEstorno, "03E");
    EXPECT_EQ(reply->descMensagemErro, "Estorno bloqueado");

    // The reversal the scenario refused was never made.
    Write("");
    // The same handler is asked again. An authorization that had already been reversed would be
    // refused, so 00E shows that the scenario's refusal changed nothing.
    EXPECT_EQ(Call(*handler, Reversal(authorization)).inSituacaoEstorno, "00E");
}

TEST_F(ScenarioCalls, TheFileIsReadAgainWhenItChanges)
{
    const auto handler = Handler("executarSolicitacao recusar 01S \"primeira\"\n");
    EXPECT_EQ(Code(*handler), "01S");
    // The handler is not made again: it has to notice the new file by itself before it answers the
    // next call.
    Write("executarSolicitacao recusar 02S \"a segunda\"\n");
    EXPECT_EQ(Code(*handler), "02S");
    // Written in place, to another size: seen even within one tick of the
    // clock that stamps the file's modification time.
    std::ofstream(file_, std::ios::binary) << "# nenhuma regra\n";
    // A file with nothing but a comment is valid and has no rules, so the contract answers.
    EXPECT_EQ(Code(*handler), "00S");
    EXPECT_TRUE(problems_.empty());
}

TEST_F(ScenarioCalls, AWrongVersionKeepsTheLastGoodRulesAndIsToldOnce)
{
    const auto handler = Handler("executarSolicitacao recusar 01S \"boa\"\n");
    // The first line is good and the second is not. The version is refused as a whole, and the
    // rules read before it stay in force.
    Write("executarSolicitacao recusar 01S \"boa\"\nexecutarSolicitacao explodir\n");
    EXPECT_EQ(Code(*handler), "01S");
    EXPECT_EQ(Code(*handler), "01S");
    // Two calls met the same wrong version, but it is reported once, not once per call.
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_NE(problems_[0].find("linha 2"), std::string::npos) << problems_[0];
    EXPECT_NE(problems_[0].find(file_.string()), std::string::npos) << problems_[0];

    Write("executarSolicitacao recusar 05S \"consertada\"\n");
    EXPECT_EQ(Code(*handler), "05S");
    Write("executarSolicitacao recusar\n");
    // This version has no code of its own, so 05S can only come from the rules kept from the
    // version before.
    EXPECT_EQ(Code(*handler), "05S");
    // A different wrong version is a new problem and is told again, which makes two.
    EXPECT_EQ(problems_.size(), 2u);

    // A file that disappears is treated like a wrong version: the last rules stay, and the two
    // calls below add a single problem, the third.
    std::filesystem::remove(file_);
    EXPECT_EQ(Code(*handler), "05S");
    EXPECT_EQ(Code(*handler), "05S");
    EXPECT_EQ(problems_.size(), 3u);
}

// There are no earlier good rules to fall back on when the handler is made, so a problem that
// would only be reported later is thrown here.
TEST_F(ScenarioCalls, AWrongFileAtTheStartIsAnError)
{
    try {
        Handler("# ok\nexecutarSolicitacao recusar 01S\n");
        ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("linha 2"), std::string::npos) << e.what();
        // The path has to be added by whoever opened the file, as ParseScenario is given only the
        // text.
        EXPECT_NE(std::string(e.what()).find("cenario.txt"), std::string::npos) << e.what();
    }
    standin::ContractSettings settings = TrialSettings();
    settings.scenario = folder_.path() / "nao-existe.txt";
    // A scenario file that was asked for and is missing also stops the start, rather than counting
    // as one without rules.
    EXPECT_THROW(standin::MakeContractHandler(settings), std::runtime_error);
}

TEST_F(ScenarioCalls, TheConfirmationsMatchByTheirAuthorizationsCnpj)
{
    // Both rules are for the same operation and differ in the CNPJ, so the code that comes back
    // tells which pharmacy the call was matched to.
    const auto handler = Handler("confirmarAutorizacao 11222333000181 recusar 91A \"outra farmácia\"\n"
                                 "confirmarAutorizacao 12345678000195 recusar 92A \"esta farmácia\"\n");
    const AutorizacaoDTO granted = Call(*handler, PreAuthorization());
    // Built from the authorization just granted. The rule for the other pharmacy stands first and
    // would answer 91A if the CNPJ were ignored.
    const standin::HandledCall handled = Handle(*handler, Confirmation(granted));
    EXPECT_EQ(handled.summary.result, "92A");
    EXPECT_EQ(handled.summary.cnpj, kCnpj);
}

} // namespace
