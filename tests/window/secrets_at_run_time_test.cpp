// The two passwords never show in the clear while the program runs: not in
// the settings file, not in what it prints, not in a box, not in a file it
// leaves in the temporary or the program folder, not in what its station
// tool is started with.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/window/loopback_window.h"
#include "tests/core/secret_scan.h"

namespace {

using namespace std::chrono_literals;
using secretscan::ClearForms;
using secretscan::FilesHolding;
using secretscan::Holds;
using testsupport::Reply;

class SecretsAtRunTime : public LoopbackWindowTest {
protected:
    // One run with the marker passwords typed, against these replies; what
    // the boxes showed is kept.
    void RunAgainst(const std::vector<Reply>& replies)
    {
        Open();
        TypeFields(senhaFarmacia, senhaVendedor);
        for (const Reply& reply : replies) server.Enqueue(reply);
        Run();
        shown.push_back(messages);
        shown.back().insert(shown.back().end(), errors.begin(), errors.end());
    }

    const std::string senhaFarmacia = secretscan::Marker("SenhaFarmacia");
    const std::string senhaVendedor = secretscan::Marker("SenhaVendedor");
    const std::vector<std::string> forms = ClearForms({senhaFarmacia, senhaVendedor});
    // The texts of the boxes of each run, in order.
    std::vector<std::vector<std::string>> shown;
};

Reply WithStatus(const char* statusLine, Reply reply)
{
    reply.statusLine = statusLine;
    return reply;
}

Reply Html()
{
    Reply reply;
    reply.headers = {{"Content-Type", "text/html"}};
    reply.body = "<html><body>Servidor em manutenção</body></html>";
    return reply;
}

TEST_F(SecretsAtRunTime, NoPasswordInFilesOutputBoxesOrTheStationTool)
{
    const auto start = secretscan::FileTimeNow();
    const std::filesystem::path systemTemp = std::filesystem::temp_directory_path();
    testsupport::TempDir tempFolder;
    const settingstest::ScopedVariable tmpdir("TMPDIR", tempFolder.path().c_str());
    testsupport::TempDir captureFolder;

    std::string refusalWithBadNumber = ReplyFile("inline.xml");
    refusalWithBadNumber.replace(refusalWithBadNumber.find(">0</qtAutorizada>"), 3, ">trinta</qtAutorizada>");
    Reply silent;
    silent.mode = Reply::Mode::NeverAnswer;

    std::string printed;
    {
        secretscan::OutputCapture capture(captureFolder.path() / "output.txt");
        EnqueueApprovals();
        RunAgainst({});
        RunAgainst({Reply::Xml(ReplyFile("inline.xml"))});
        RunAgainst({Reply::Xml(ReplyFile("fault.xml"))});
        RunAgainst({WithStatus("HTTP/1.1 500 Internal Server Error", Reply::Xml(ReplyFile("fault.xml")))});
        RunAgainst({Html()});
        RunAgainst({Reply::Xml("<soapenv:Envelope")});
        RunAgainst({Reply::Xml(refusalWithBadNumber)});
        transport.receiveTimeout = 300ms;
        RunAgainst({silent});
        printed = capture.Stop();
    }

    // Each run went as far as it should: the boxes say so.
    const std::string address = server.Url(kPath);
    const std::vector<std::vector<std::string>> expected = {
        {"Teste realizado com sucesso!!!"},
        {"CPF do vendedor <inválido> & senha não confere - 03N"},
        {"br.gov.saude.autorizador.AutorizadorException: Usuário ou senha da farmácia inválidos."},
        {"Internal Server Error (500) - '" + address + "'"},
        {"Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\""},
        {"Namespace prefix soapenv on Envelope is not defined."},
        {"'trinta' is not a valid floating point value."},
        {"Error receiving data: (28) Timed out: no reply within 300 milliseconds."},
    };
    EXPECT_EQ(shown, expected);

    // The passwords were in play: every request carried them.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 11u);
    for (const auto& request : requests) EXPECT_TRUE(Holds(request.body, forms));

    const std::string settings = secretscan::ReadAll(SettingsPath());
    EXPECT_NE(settings.find("SenhaFarmacia="), std::string::npos);
    EXPECT_FALSE(Holds(settings, forms)) << settings;
    for (const auto& boxes : shown)
        for (const std::string& text : boxes) EXPECT_FALSE(Holds(text, forms)) << text;
    EXPECT_FALSE(Holds(printed, forms)) << printed;
    const std::string toolStart = secretscan::ReadAll(programFolder.path() / "tool-started-with.txt");
    EXPECT_NE(toolStart.find("--solicitacao"), std::string::npos);
    EXPECT_FALSE(Holds(toolStart, forms)) << toolStart;

    using Paths = std::vector<std::filesystem::path>;
    EXPECT_EQ(FilesHolding(programFolder.path(), forms), Paths{});
    EXPECT_EQ(FilesHolding(tempFolder.path(), forms), Paths{});
    // Whatever ignored TMPDIR: the system's temporary folders, for files
    // written during the runs.
    EXPECT_EQ(FilesHolding(systemTemp, forms, start), Paths{});
    if (std::filesystem::is_directory("/dev/shm")) {
        EXPECT_EQ(FilesHolding("/dev/shm", forms, start), Paths{});
    }
}

} // namespace
