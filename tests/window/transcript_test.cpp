// The transcript of each run: what went over the wire, the station tool, the
// result and a failure explained; private, never holding a password in any
// form, pruned to the newest runs, and never failing a run of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <QByteArray>

#include "core/report/run_transcript.h"
#include "core/secrets/secret_mask.h"
#include "tests/window/loopback_window.h"
#include "tests/core/secret_scan.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using testsupport::Reply;

// Each window test queues replies, drives one whole run through the window, then judges the files
// left under the program folder. The TranscriptText tests further down skip the window and call
// the transcript code directly.
class Transcripts : public LoopbackWindowTest {
protected:
    fs::path Runs() const { return programFolder.path() / "runs"; }

    // Directory order is unspecified, so the paths are sorted. The names start with date and time,
    // which makes the last one the newest. The error code turns a missing folder into an empty
    // list instead of an exception.
    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Runs(), ec)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    // The newest transcript's text.
    std::string Newest() const
    {
        const auto files = Files();
        return files.empty() ? std::string() : secretscan::ReadAll(files.back());
    }

    // Replies are queued once the window is open but before the button is pressed. An empty list
    // adds nothing, so replies queued earlier, such as the approvals, serve the run.
    void RunWith(const std::vector<Reply>& replies)
    {
        Open();
        TypeFields(senhaFarmacia, senhaVendedor);
        for (const Reply& reply : replies) server.Enqueue(reply);
        Run();
    }

    // Every form a password could take in the file: as typed, in UTF-16,
    // escaped for XML or JSON, percent-encoded, in Base64 at each alignment.
    std::vector<std::string> AllForms() const
    {
        std::vector<std::string> forms = secretscan::ClearForms({senhaFarmacia, senhaVendedor});
        for (const std::string& secret : {senhaFarmacia, senhaVendedor}) {
            for (const std::string prefix : {"", "x", "xy"}) {
                // Base64 text depends on where the secret starts within a group of three bytes, so
                // prefixes of zero, one and two bytes give all three alignments.
                const QByteArray encoded = QByteArray::fromStdString(prefix + secret).toBase64();
                // The groups that hold the secret's bytes alone.
                const std::size_t skip = prefix.empty() ? 0 : 4;
                // Counts only the characters of complete groups, since the last partial group
                // would change with whatever follows the secret. With ten secret bytes and the
                // prefix "xy", 12 / 3 * 4 = 16; skipping the first group, which mixes in the
                // prefix, leaves 12 characters that stand for the secret's last nine bytes.
                const std::size_t whole = (prefix.size() + secret.size()) / 3 * 4;
                forms.push_back(encoded.toStdString().substr(skip, whole - skip));
            }
        }
        return forms;
    }

    // Passwords with characters that escaping changes.
    const std::string senhaFarmacia = secretscan::Marker("Senha&<Farmacia>");
    // The quote needs escaping in JSON and the slash in percent-encoding, while the other
    // password's characters exercise XML.
    const std::string senhaVendedor = secretscan::Marker("Senha\"Vendedor/");
};

TEST_F(Transcripts, AFullRunIsWrittenAsItWentPrivateAndWithoutPasswords)
{
    EnqueueApprovals();
    RunWith({});
    ASSERT_EQ(messages, std::vector<std::string>{"Teste realizado com sucesso!!!"});
    // After a pass too, the box says where the record is.
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_EQ(messageDetails, std::vector<std::string>{"Registro do teste: " + Files().back().string()});

    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    // The mask drops the file type bits from the mode. Only the owner may read or write the file,
    // and the folder adds the execute bit its owner needs to enter it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(Runs().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const std::string text = Newest();
    // The colon before and the equals signs after tie the match to a section heading, so the same
    // name inside a logged body does not count.
    for (const char* operation :
         {"executarSolicitacao", "confirmarAutorizacao", "confirmarRecebimento", "executarEstorno"})
        EXPECT_THAT(text, HasSubstr(std::string(": ") + operation + " ==")) << operation;
    EXPECT_THAT(text, HasSubstr("POST " + server.Url(kPath)));
    EXPECT_THAT(text, HasSubstr("TLS: TLS 1.2, cifra "));
    EXPECT_THAT(text, HasSubstr("Certificado do servidor: "));
    EXPECT_THAT(text, HasSubstr("  > SOAPAction: \"\""));
    EXPECT_THAT(text, HasSubstr("  < HTTP/1.1 200 OK"));
    // Bodies laid out for reading, one element a line.
    EXPECT_THAT(text, HasSubstr("\n    <SOAP-ENV:Envelope "));
    EXPECT_THAT(text, HasSubstr("Ferramenta da estação: " + (programFolder.path() / "gbasmsb.exe").string() +
                                " --solicitacao"));
    EXPECT_THAT(text, HasSubstr(kStationDna));
    EXPECT_THAT(text, HasSubstr("Status: Extorno Aprovado"));
    EXPECT_THAT(text, HasSubstr("Resultado: aprovado nas quatro fases"));
    // Shows that the password element was logged with the mark in its place. Without this, the
    // check below would also pass on a transcript that had left the bodies out.
    EXPECT_THAT(text, HasSubstr(std::string(">") + quintaro::kSecretMark + "</senhaFarmacia>"));
    EXPECT_FALSE(secretscan::Holds(text, AllForms())) << text;
}

TEST_F(Transcripts, ARunThatFailsLeavesWhatWasExchangedAndTheExplanation)
{
    // A fault sent with status 500: the box's text leaves out the fault's
    // own reason; the text under it, the details and the transcript give it.
    Reply fault = Reply::Xml(ReplyFile("fault.xml"));
    fault.statusLine = "HTTP/1.1 500 Internal Server Error";
    RunWith({fault});
    ASSERT_EQ(errors, std::vector<std::string>{"Internal Server Error (500) - '" + server.Url(kPath) + "'"});
    const std::string reason = "Motivo dado pelo serviço: br.gov.saude.autorizador.AutorizadorException: "
                               "Usuário ou senha da farmácia inválidos";
    ASSERT_EQ(errorInformative.size(), 1u);
    EXPECT_THAT(errorInformative[0], HasSubstr("falha SOAP"));
    EXPECT_THAT(errorInformative[0], HasSubstr(reason));
    ASSERT_EQ(errorDetails.size(), 1u);
    EXPECT_THAT(errorDetails[0], HasSubstr(reason));
    EXPECT_THAT(errorDetails[0], HasSubstr("Registro do teste: " + Files().back().string()));
    EXPECT_EQ(window->statusBar.toolTip().toStdString(), "Registro do teste: " + Files().back().string());

    const std::string text = Newest();
    EXPECT_THAT(text, HasSubstr("  < HTTP/1.1 500 Internal Server Error"));
    EXPECT_THAT(text, HasSubstr("Tipo de falha: soap_fault"));
    EXPECT_THAT(text, HasSubstr("Usuário ou senha da farmácia inválidos"));
    EXPECT_FALSE(secretscan::Holds(text, AllForms())) << text;
}

TEST_F(Transcripts, APasswordTheServiceSendsBackIsMaskedToo)
{
    std::string refusal = ReplyFile("inline.xml");
    const std::string message = "CPF do vendedor &lt;inválido&gt; &amp; senha não confere";
    // The file holds the message in its escaped form. If the text were absent, find would return
    // npos and the replace below would throw, so the test stops here with a clear failure.
    ASSERT_NE(refusal.find(message), std::string::npos);
    // Builds the pharmacy password as a service would escape it in XML. Only the readable label
    // has characters to escape; the rest of the marker, after the label's sixteen characters, is
    // appended unchanged.
    refusal.replace(refusal.find(message), message.size(), "senha errada: " + std::string("Senha&amp;&lt;Farmacia&gt;") +
                                                                senhaFarmacia.substr(std::string("Senha&<Farmacia>").size()));
    RunWith({Reply::Xml(refusal)});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(secretscan::Holds(Newest(), AllForms())) << Newest();
}

TEST_F(Transcripts, TheNewestFiftyAreKept)
{
    fs::create_directories(Runs());
    for (int i = 0; i < 55; ++i) {
        char name[64];
        // Two digits with a leading zero keep name order equal to number order. These 55 files,
        // dated 2000, sort before the one the run adds, making 56; keeping 50 removes 00 to 05, so
        // 06 becomes the first.
        std::snprintf(name, sizeof name, "2000-01-01_00-00-%02d.000.txt", i);
        std::ofstream(Runs() / name) << "old";
    }
    RunWith({Reply::Xml(ReplyFile("inline.xml"))});
    const auto files = Files();
    ASSERT_EQ(files.size(), 50u);
    EXPECT_EQ(files.front().filename(), "2000-01-01_00-00-06.000.txt");
    // The newest file must be the run's own, so pruning has not removed the transcript just
    // written.
    EXPECT_THAT(secretscan::ReadAll(files.back()), HasSubstr("Resultado: recusado"));
}

TEST_F(Transcripts, ATranscriptThatCannotBeWrittenNeverFailsTheRun)
{
    // A plain file at this path makes creating the folder fail. The temporary stream closes at the
    // end of the statement, so the file is in place before the run starts.
    std::ofstream(Runs()) << "a file where the folder would go";
    RunWith({Reply::Xml(ReplyFile("inline.xml"))});
    // The run must end as it would with a transcript: no error box, the refusal's usual message
    // and status. The problem is told only in the status bar's tooltip.
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(messages, std::vector<std::string>{"CPF do vendedor <inválido> & senha não confere - 03N"});
    EXPECT_EQ(Status(), "Solicitação Reprovada");
    EXPECT_THAT(window->statusBar.toolTip().toStdString(),
                HasSubstr("Não foi possível gravar o registro do teste: Unable to create the folder"));
}

TEST(TranscriptText, InvalidUtf8AndControlCharactersAreEscaped)
{
    // Valid UTF-8, newlines and tabs pass through, and CRLF becomes a single newline. Other
    // control characters and each byte of a malformed sequence become \x and two hex digits. The
    // NUL is appended as a one-character string because a literal would end at it.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text\nnext\tline", "plain text\nnext\tline"},
        {"CRLF\r\nline", "CRLF\nline"},
        {"bell\a and nul" + std::string(1, '\0'), "bell\\x07 and nul\\x00"},
        {"ação", "ação"},
        {"latin-1 \xE7\xE3o", "latin-1 \\xE7\\xE3o"},
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
        {"cut \xE2\x82", "cut \\xE2\\x82"},
        {"emoji \xF0\x9F\x92\x8A", "emoji \xF0\x9F\x92\x8A"},
    };
    for (const auto& c : cases) EXPECT_EQ(quintaro::Printable(c.in), c.out) << c.in;
}

TEST(TranscriptText, AHugeReplyIsCutAndTheCutSaid)
{
    testsupport::TempDir folder;
    const fs::path path = folder.path() / "t.txt";
    quintaro::RunTranscript transcript(quintaro::TranscriptFile::AtPath(path), "quintaro", {});
    base::ExchangeRecord exchange;
    exchange.method = "POST";
    // One byte under 16 MiB, far above the 1048576 bytes that the notice says were kept. The
    // notice must also give the full original size, 16777215.
    exchange.responseBody = std::string(16 * 1024 * 1024 - 1, 'x');
    transcript.CallExchanged(quintaro::Phase::PreAuthorization, exchange);
    // The transcript object is still alive here, so the text has to be in the file by the time
    // CallExchanged returns, not only at destruction.
    const auto size = fs::file_size(path);
    EXPECT_LT(size, exchange.responseBody.size());
    EXPECT_THAT(secretscan::ReadAll(path),
                HasSubstr("[... cortado em 1048576 de " + std::to_string(exchange.responseBody.size()) + " bytes]"));
}

TEST(TranscriptText, ACutNeverLeavesPartOfAPassword)
{
    // The password straddles the body's cut.
    const std::string password = "senha-que-o-corte-dividiria";
    const std::string head = password.substr(0, 10);
    testsupport::TempDir folder;
    const fs::path path = folder.path() / "t.txt";
    quintaro::RunTranscript transcript(quintaro::TranscriptFile::AtPath(path), "quintaro", {});
    // The secret is registered before the exchange is recorded, because masking has to happen as
    // the record is written.
    transcript.AddSecret(password);
    base::ExchangeRecord exchange;
    exchange.method = "POST";
    exchange.error = "Internal Server Error (500)";
    // The filler ends ten bytes before the limit, so the limit falls right after "senha-que-".
    // Cutting first and masking afterwards would leave those ten characters, which no longer match
    // the whole password.
    exchange.responseBody = std::string(quintaro::kTranscriptBodyLimit - head.size(), 'x') + password;
    transcript.CallExchanged(quintaro::Phase::PreAuthorization, exchange);

    // Looks for the ten-character head, since a search for the full password would pass even if
    // that fragment had been left behind.
    EXPECT_THAT(secretscan::ReadAll(path), Not(HasSubstr(head)));
}

} // namespace
