// Whole runs, in the window and in quintaro-cli, against the loopback
// authorizer with passwords of every kind a user can type, while the
// authorizer quotes both back: in a refusal, in a SOAP fault (with status
// 200 and 500) and in an HTTP 500 page. No form of a password may show in the
// transcript, the boxes, standard output and error or the JSON; the service
// still reads each password exactly. A password of one or two characters is
// not searched for in what comes back (it would mask half of any text): the
// requests still show it masked, and a quote of it is shown as sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/settings_file.h"
#include "window/main_window.h"
#include "authorizer/operations.h"
#include "tests/core/password_forms.h"
#include "tests/core/settings_fixtures.h"
#include "tests/window/box_text.h"
#include "tests/cli/cli_child.h"
#include "tests/support/authorizer_server.h"
#include "tests/support/test_pki.h"

namespace {

using testing::HasSubstr;
using testsupport::Answer;
using testsupport::AuthorizerServer;
using testsupport::kQuote;
namespace fs = std::filesystem;

constexpr char kMark[] = "********";
constexpr char kCnpj[] = "12.345.678/0001-95";
constexpr char kCnpjDigits[] = "12345678000195";
constexpr char kLogin[] = "farm\xC3\xA1" "cia01";
constexpr char kSellerCpf[] = "123.456.789-09";

// Every character a user may type in one text, cut to 1024 bytes on a
// character's boundary.
std::string LongPassword()
{
    const std::vector<std::string> characters = {"\"", "'", "&", "<", ">", "]]>", "%", "+", "\\", "/",
                                                 "\xC3\xA7", "\xC3\xA9", "\xF0\x9F\x99\x82", "a", "Z", " "};
    std::string password;
    for (std::size_t i = 0;; ++i) {
        const std::string& next = characters[i % characters.size()];
        if (password.size() + next.size() > 1024) break;
        password += next;
    }
    password.resize(1024, 'a');
    return password;
}

struct Passwords {
    const char* name;
    std::string pharmacy, seller;
};

const std::vector<Passwords> kPasswords = {
    {"a quote with & and <", "a\"b&c", "vend\"eco&<2"},
    {"apostrophe, markup, the end of a CDATA section", "q'u\"o<t>e]]>", "x'&y>"},
    {"percent, plus, backslash, slash, and escapes typed as such", "50%+a\\b/c", "p+q%2F\\u0041&amp;"},
    {"letters beyond ASCII", "\xC3\xA7\xC3\xA3o\xC3\x91" "and\xC3\xBA", "senh\xC3\xA1 \xC4\x9D\xF0\x9F\x99\x82"},
    {"1024 bytes", LongPassword(), "vend\"eco&<2"},
    {"one character", "\"", "vend\"eco&<2"},
    {"equal to the login", kLogin, "&<>"},
    {"contained in the CNPJ", "45678000", "a\"b&c"},
};

bool Searched(const std::string& password) { return passwordforms::Characters(password).size() >= 3; }

std::vector<std::string> Both(const Passwords& p) { return {p.pharmacy, p.seller}; }

// The passwords that must show in no form.
std::vector<std::string> SearchedOf(const Passwords& p)
{
    std::vector<std::string> searched;
    for (const std::string& password : Both(p))
        if (Searched(password)) searched.push_back(password);
    return searched;
}

// Both passwords in each XML escaping, for a reply's text; and what a
// reader makes of that, as people may see it.
std::string XmlQuote(const Passwords& p)
{
    std::string quote;
    for (const std::string& password : Both(p))
        for (const std::string& form : passwordforms::XmlForms(password)) quote += (quote.empty() ? "" : " ") + form;
    return quote;
}
std::string QuoteAsShown(const Passwords& p)
{
    std::string shown;
    for (const std::string& password : Both(p))
        for (std::size_t i = 0; i < passwordforms::XmlForms(password).size(); ++i)
            shown += (shown.empty() ? "" : " ") + (Searched(password) ? std::string(kMark) : password);
    return shown;
}

// A page no XML reader takes, with every form of both passwords: the
// transcript shows it as it came.
std::string PageQuote(const Passwords& p)
{
    std::string quote;
    for (const std::string& password : Both(p))
        for (const std::string& form : passwordforms::Forms(password))
            if (form.find('\0') == std::string::npos) quote += form + "\n<br>";
    return quote;
}

const std::string kRefusal = "Senhas " + std::string(kQuote) + " recusadas";
const std::string kFault = "Senha " + std::string(kQuote) + " inv\xC3\xA1lida";

struct Scenario {
    const char* name;
    const char* operation;
    std::function<Answer(const Passwords&)> answer;
    std::size_t requests;  // that reach the authorizer
    // What the window's box says, with the quote as shown; the CLI's
    // message is the same without the box's prefix.
    std::function<std::string(const std::string& shownQuote, const std::string& url)> box;
};

const std::vector<Scenario> kScenarios = {
    {"a refusal in phase 4", "executarEstorno",
     [](const Passwords& p) {
         Answer a{.status = "02E", .message = kRefusal};
         a.quote = XmlQuote(p);
         return a;
     },
     4, [](const std::string& shown, const std::string&) { return "message: Senhas " + shown + " recusadas"; }},
    {"a SOAP fault with status 200", "executarSolicitacao",
     [](const Passwords& p) {
         Answer a = Answer::Fault(200, kFault);
         a.quote = XmlQuote(p);
         return a;
     },
     1, [](const std::string& shown, const std::string&) { return "error: Senha " + shown + " inv\xC3\xA1lida."; }},
    {"a SOAP fault with status 500", "executarSolicitacao",
     [](const Passwords& p) {
         Answer a = Answer::Fault(500, kFault);
         a.quote = XmlQuote(p);
         return a;
     },
     1, [](const std::string&, const std::string& url) { return "error: Internal Server Error (500) - '" + url + "'"; }},
    {"an HTTP 500 page", "executarSolicitacao",
     [](const Passwords& p) {
         Answer a = Answer::Page(500, "text/html", "<html><body><h1>Erro</h1><p>" + std::string(kQuote) + "</body></html>");
         a.quote = PageQuote(p);
         return a;
     },
     1, [](const std::string&, const std::string& url) { return "error: Internal Server Error (500) - '" + url + "'"; }},
};

// What must hold of every run: the service read both passwords exactly,
// the transcript shows the requests with them masked, and no text people
// get holds a form of one that is searched for.
void ExpectNoLeak(const Passwords& p, const AuthorizerServer& authorizer, std::size_t requests,
                  const std::string& transcript, const std::vector<std::pair<std::string, std::string>>& texts)
{
    const auto received = authorizer.Requests();
    EXPECT_EQ(received.size(), requests);
    for (const auto& request : received) {
        EXPECT_EQ(request.error, "");
        EXPECT_EQ(request.in1.Text("senhaFarmacia"), p.pharmacy) << request.operation;
        EXPECT_EQ(request.in1.Text("senhaVendedor"), p.seller) << request.operation;
    }
    EXPECT_THAT(transcript, HasSubstr(std::string(">") + kMark + "</senhaFarmacia>"));
    EXPECT_THAT(transcript, HasSubstr(std::string(">") + kMark + "</senhaVendedor>"));
    EXPECT_EQ(passwordforms::FormIn(transcript, SearchedOf(p)), "") << "in the transcript:\n" << transcript;
    for (const auto& [where, text] : texts)
        EXPECT_EQ(passwordforms::FormIn(text, SearchedOf(p)), "") << "in " << where << ":\n" << text;
}

// A station tool that prints a DNA made of its arguments.
constexpr char kStationTool[] =
    "#!/bin/sh\n"
    "printf 'DNA'\n"
    "for argument in \"$@\"; do printf '|%s' \"$argument\"; done\n"
    "printf '\\n'\n";

class PasswordsInWholeRuns : public testing::Test {
protected:
    PasswordsInWholeRuns()
    {
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    }
};

TEST_F(PasswordsInWholeRuns, InTheWindow)
{
    for (const Passwords& p : kPasswords) {
        for (const Scenario& s : kScenarios) {
            SCOPED_TRACE(std::string(p.name) + ", " + s.name);
            settingstest::ScopedKeyFolder keys;
            testsupport::TempDir folder;
            std::ofstream(folder.path() / "gbasmsb.exe") << kStationTool;
            fs::permissions(folder.path() / "gbasmsb.exe", fs::perms(0755));
            AuthorizerServer authorizer;
            authorizer.Script(s.operation, s.answer(p));
            std::vector<std::string> boxes;
            auto window = std::make_unique<quintaro::MainWindow>([&](quintaro::MainWindow::Seams& seams) {
                seams.sleep = [](std::chrono::milliseconds, const base::AbortSignal&) {};
                seams.showMessage = [&](const std::string& text, const quintaro::BoxExtras& extras) {
                    boxes.push_back("message: " + quintaro::FixedText(text, extras));
                    boxes.push_back("informative: " + extras.informative);
                    boxes.push_back("details: " + extras.details);
                    boxes.push_back("headline: " + text);
                    boxes.push_back("support report: " + extras.supportReport);
                };
                seams.showError = [&](const std::string& text, const quintaro::BoxExtras& extras) {
                    boxes.push_back("error: " + quintaro::FixedText(text, extras));
                    boxes.push_back("informative: " + extras.informative);
                    boxes.push_back("details: " + extras.details);
                    boxes.push_back("headline: " + text);
                    boxes.push_back("support report: " + extras.supportReport);
                };
                seams.beep = [] {};
                seams.settingsPath = (folder.path() / "Quintaro.ini").string();
                seams.transcriptFolder = (folder.path() / "runs").string();
                seams.programFolder = folder.path().string() + "/";
                seams.serviceOptions.address = authorizer.Url();
                seams.serviceOptions.transport.caFile = testsupport::TestPki::Get().CaFile().string();
            });
            window->show();
            window->cnpjEdit.SetText(kCnpj);
            window->pharmacyLoginEdit.setText(QString::fromUtf8(kLogin));
            window->pharmacyPasswordEdit.setText(QString::fromStdString(p.pharmacy));
            window->sellerCpfEdit.SetText(kSellerCpf);
            window->sellerPasswordEdit.setText(QString::fromStdString(p.seller));
            window->runButton.click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 60000)) << "the run never ended";

            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes[0], s.box(QuoteAsShown(p), authorizer.Url()));
            std::string transcript;
            for (const auto& entry : fs::directory_iterator(folder.path() / "runs"))
                transcript = clitest::ReadFile(entry.path());
            std::vector<std::pair<std::string, std::string>> texts;
            for (const std::string& box : boxes) texts.emplace_back("a box", box);
            ExpectNoLeak(p, authorizer, s.requests, transcript, texts);
        }
    }
}

TEST_F(PasswordsInWholeRuns, InQuintaroCli)
{
    // Side by side: a run to phase 4 takes 18 s of countdowns.
    struct Ran {
        const Passwords* passwords;
        const Scenario* scenario;
        clitest::PortableCopy copy;
        testsupport::TempDir keys;
        std::unique_ptr<AuthorizerServer> authorizer;
        std::unique_ptr<clitest::CliChild> child;
    };
    std::vector<std::unique_ptr<Ran>> runs;
    for (const Passwords& p : kPasswords) {
        for (const Scenario& s : kScenarios) {
            auto& ran = *runs.emplace_back(std::make_unique<Ran>());
            ran.passwords = &p;
            ran.scenario = &s;
            ran.authorizer = std::make_unique<AuthorizerServer>();
            ran.authorizer->Script(s.operation, s.answer(p));
            ran.child = std::make_unique<clitest::CliChild>(
                ran.copy, ran.keys.path(),
                std::vector<std::string>{"run", "--endpoint", ran.authorizer->Url(), "--ca-file",
                                         testsupport::TestPki::Get().CaFile().string(), "--cnpj", kCnpjDigits,
                                         "--login", kLogin, "--cpf-vendedor", kSellerCpf, "--json", "--relatorio",
                                         "--transcript", (ran.copy.Folder() / "transcript.txt").string()},
                std::vector<std::string>{"QUINTARO_SENHA_FARMACIA=" + p.pharmacy, "QUINTARO_SENHA_VENDEDOR=" + p.seller});
        }
    }
    for (auto& ran : runs) ran->child->Wait();

    for (const auto& ran : runs) {
        const Passwords& p = *ran->passwords;
        const Scenario& s = *ran->scenario;
        SCOPED_TRACE(std::string(p.name) + ", " + s.name);
        const std::string out = ran->child->Out();
        const std::string err = ran->child->Err();
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
        const std::string box = s.box(QuoteAsShown(p), ran->authorizer->Url());
        EXPECT_EQ(json["message"].toString().toStdString(), box.substr(box.find(": ") + 2)) << err;
        if (std::string(s.name) == "a SOAP fault with status 500") {
            EXPECT_EQ(json["service_reason"].toString().toStdString(), "Senha " + QuoteAsShown(p) + " inv\xC3\xA1lida");
        }
        const std::string transcript = clitest::ReadFile(ran->copy.Folder() / "transcript.txt");
        ExpectNoLeak(p, *ran->authorizer, s.requests, transcript, {{"standard output", out}, {"standard error", err}});
    }
}

} // namespace
