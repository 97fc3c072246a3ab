// Real failures met by a whole run of the engine, on loopback: servers pinned
// to other TLS versions, bad certificates, proxies that refuse or break, a
// closed port, a name that does not resolve, replies that are no SOAP, a
// fault with status 500, a damaged or open key, a settings file that cannot
// be written, an unreadable CA file, and a station tool that is missing, not
// executable or a Windows program. Each one gets its class, an explanation
// with this failure's facts, and its fixed message unchanged.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "core/run/run_engine.h"
#include "core/settings/settings_file.h"
#include "tests/core/scripted_service.h"
#include "tests/core/settings_fixtures.h"
#include "tests/support/refusing_port.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_pki.h"
#include "tests/support/tls_server.h"

namespace {

using quintaro::FailureClass;
using quintaro::FailureReport;
using quintaro::FrontEnd;
using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;
using testsupport::Reply;
using testsupport::TestCert;
using testsupport::TlsServer;
namespace fs = std::filesystem;

// Appended to a test server's own address by Url(), so that each run asks for a full service path
// on loopback.
constexpr char kPath[] = "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";
// Nothing here opens this file. The recordPath service hands the path to the engine, and Check
// wants the same text back in the report.
constexpr char kRecord[] = "/tmp/registros/teste-1.txt";
// No DNS message can carry a label of 64 bytes: the resolver fails at once.
const std::string kNameThatDoesNotResolve = std::string(64, 'x') + ".invalid";

// Reads a stored reply byte for byte. A file that can't be opened raises nothing here and gives an
// empty string, so a missing test file shows up only later, in the case that uses it.
std::string ReplyFile(const std::string& name)
{
    std::ifstream in(std::string(QUINTARO_TEST_DATA) + "/replies/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Keeps the engine's report and the text the run ended with.
class ReportKeeper : public quintaro::RunObserver {
public:
    // The runs here are judged by their failure alone, so status lines, refusals and successes are
    // dropped. A run that succeeded by mistake is still caught, by the outcome and the failure
    // count in RunWith.
    void StatusChanged(const std::string&) override {}
    void Refused(quintaro::Phase, const std::string&) override {}
    void Succeeded(const std::string&) override {}
    // Counted rather than flagged, so that RunWith can tell a failure announced twice from one
    // announced once.
    void Failed(quintaro::Phase, const std::exception_ptr&) override { ++failures; }
    void FailureReported(const FailureReport& r) override { report = r; }

    // Stays empty until the engine reports, which lets RunWith tell "no report" from a report with
    // empty fields. A second report would replace the first.
    std::optional<FailureReport> report;
    int failures = 0;
};

// What one run is given.
struct RunGiven {
    // Not explicit, and everything but the address has a default, so a case can write
    // RunWith({address}) and get the test CA, TLS 1.2 alone, the window's wording and no saving.
    RunGiven(std::string address_, std::string caFile_ = {}, tls::VersionSet tls_ = {tls::Version::TLS12},
             FrontEnd frontEnd_ = FrontEnd::Window, std::function<void()> saveFields_ = {})
        : address(std::move(address_)), caFile(std::move(caFile_)), tls(tls_), frontEnd(frontEnd_),
          saveFields(std::move(saveFields_))
    {
    }

    std::string address;               // the service's address
    std::string caFile;                // empty: the test CA
    tls::VersionSet tls;                   // phase 1's set
    FrontEnd frontEnd;
    std::function<void()> saveFields;  // empty: nothing saved
};

// Surrounds each run with conditions that work: no proxy, a station tool that answers, valid
// fields and a CA that signed the good server. A test then spoils one of them, so the reported
// class can be traced to that one cause.
class FailureReports : public testing::Test {
protected:
    FailureReports()
    {
        // A proxy set on the developer's machine would take the runs away from the loopback
        // servers and change the failures. The proxy cases set their own variable afterwards,
        // inside a block.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
        // A tool that works is the starting point, so the tests on TLS, proxies and replies get
        // past the station's identification and reach the network. The members are already built
        // here, so toolFolder can be used.
        WriteTool("#!/bin/sh\nprintf 'DNA-ESTACAO\\n'\n");
    }

    // Replaces the tool whole and sets exactly the given mode. The stream is a temporary that
    // closes at the end of its statement, which matters: Linux refuses to execute a file that is
    // still open for writing.
    void WriteTool(const std::string& content, fs::perms mode = fs::perms::owner_all)
    {
        const fs::path tool = toolFolder.path() / "gbasmsb.exe";
        std::ofstream(tool, std::ios::binary | std::ios::trunc) << content;
        fs::permissions(tool, mode);
    }
    std::string Tool() const { return (toolFolder.path() / "gbasmsb.exe").string(); }

    // Runs the engine once from start to end and returns its report. Run is called directly and
    // the keeper is read after it returns, so no waiting is needed. The lambda that adjusts the
    // service refers to setup, which therefore has to live until the run is over; an argument
    // built in the call does.
    FailureReport RunWith(const RunGiven& setup)
    {
        quintaro::RunServices services;
        services.saveFields = setup.saveFields;
        // Fixed fields, always complete, so that no case fails for want of a login or a CPF.
        services.readFields = [](const base::AbortSignal&) {
            quintaro::Credentials fields;
            fields.pharmacyLogin = "farmacia";
            fields.pharmacyPassword = "senha-da-farmacia";
            fields.sellerCpf = "123.456.789-01";
            fields.sellerPassword = "senha-do-vendedor";
            fields.cnpj = "12.345.678/0001-95";
            return fields;
        };
        // Starts from the real service operations and changes only the options: the CA file, the
        // three time limits and the address. An empty caFile means the test CA, so a case that
        // wants a bad CA has to name a file.
        services.service = enginetest::Adjusted(quintaro::ServiceOperations(), [&setup](
                                                    authorizer::ServiceOptions& options) {
            net::TransportSettings& transport = options.transport;
            transport.caFile = setup.caFile.empty() ? testsupport::TestPki::Get().CaFile().string() : setup.caFile;
            transport.connectTimeout = transport.sendTimeout = transport.receiveTimeout = std::chrono::seconds(20);
            options.address = setup.address;
        });
        // The folder is captured by value because the services are moved into the engine below. It
        // is the one folder given to the search, so a case controls what is found by changing the
        // file in it.
        services.stationDna = [folder = toolFolder.path().string()](const quintaro::StationDnaQuery& query,
                                                                     const base::AbortSignal& abort,
                                                                     const quintaro::StationToolStatus& status) {
            return quintaro::ExtractStationDna({folder}, query, &abort, {}, status);
        };
        // Returns at once, so pauses asked for by the engine cost the test no time.
        services.sleep = [](std::chrono::milliseconds, const base::AbortSignal&) {};
        services.frontEnd = setup.frontEnd;
        services.recordPath = [] { return std::string(kRecord); };

        // Declared before the engine, which is given it by reference, and so destroyed after it.
        ReportKeeper keeper;
        quintaro::RunEngine engine(std::move(services), keeper);
        quintaro::RunChoices choices;
        choices.buyerCpf = "88888888705";
        choices.barcode = "7898331960390";
        choices.tlsVersions = setup.tls;
        const quintaro::RunOutcome outcome = engine.Run(choices);
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a report.
        EXPECT_EQ(outcome.result, quintaro::RunResult::Error);
        EXPECT_EQ(keeper.failures, 1);
        // Without this test, reading the empty optional would be undefined. The default report
        // returned instead goes on to Check, which adds its own mismatches to this failure.
        if (!keeper.report) {
            ADD_FAILURE() << "no report";
            return {};
        }
        return *keeper.report;
    }

    settingstest::ScopedKeyFolder keys;
    testsupport::TempDir toolFolder;
    // Holds the files the cases need on disk, and also supplies paths that are sure not to exist,
    // such as the CA file that is never created.
    testsupport::TempDir scratch;
};

// One failure and what its report must say. A plain string given as a matcher means the whole text
// must be equal; StartsWith is used where the message ends in words the case doesn't fix.
struct Case {
    const char* what;
    // Left empty, as {}, in the tests that call RunWith themselves. Check never calls it, so only
    // the loops that do so need it filled.
    std::function<RunGiven()> setup;  // runs inside the test, with the servers up
    FailureClass kind;
    testing::Matcher<std::string> message;      // the fixed text, as before
    testing::Matcher<std::string> explanation;  // this failure's facts
};

// Compares a report with its case and adds what holds for every case in the file: an error and not
// a refusal, phase 1 with its operation, and the record's path. That includes failures before
// anything is sent, such as a missing station tool.
void Check(const Case& c, const FailureReport& report)
{
    SCOPED_TRACE(c.what);
    EXPECT_EQ(report.kind, c.kind) << report.id << ": " << report.message;
    EXPECT_EQ(report.id, quintaro::FailureId(c.kind));
    EXPECT_FALSE(report.refused);
    EXPECT_THAT(report.message, c.message);
    EXPECT_THAT(report.explanation, c.explanation);
    // First, in Portuguese, the phase and what failed in it.
    EXPECT_THAT(report.headline, StartsWith("A fase 1 de 4, pré-autorização, "));
    EXPECT_THAT(report.headline, testing::EndsWith("."));
    EXPECT_EQ(report.phase, 1);
    EXPECT_EQ(report.operation, "executarSolicitacao");
    EXPECT_EQ(report.recordPath, kRecord);
}

// Each server differs from a good one in one respect, its version range or its certificate. The
// servers are named objects because the cases refer to them and must find them listening when the
// loop runs.
TEST_F(FailureReports, TheSecureChannelAndTheCertificate)
{
    // Equal lower and upper limits pin the server to one version.
    TlsServer onlyTls10({.minVersion = TLS1_VERSION, .maxVersion = TLS1_VERSION});
    TlsServer onlyTls11({.minVersion = TLS1_1_VERSION, .maxVersion = TLS1_1_VERSION});
    TlsServer onlyTls13({.minVersion = TLS1_3_VERSION, .maxVersion = TLS1_3_VERSION});
    TlsServer expired({.cert = TestCert::Expired});
    TlsServer notYetValid({.cert = TestCert::NotYetValid});
    TlsServer otherName({.cert = TestCert::OtherHost});
    TlsServer selfSigned({.cert = TestCert::SelfSigned});
    TlsServer good;
    // Five cases share this one message, so the expired, early, misnamed, self-signed and
    // unknown-authority certificates can be told apart only by class and explanation.
    const std::string certificateText = "Server Certificate not accepted.";
    // A readable certificate file that did not sign the good server's certificate. It makes the
    // chain fail for want of trust, unlike the next path, where the CA file itself can't be
    // loaded.
    const std::string aCaOfNobody = testsupport::TestPki::Get().Files(TestCert::SelfSigned).cert.string();
    const std::string unreadable = (scratch.path() / "nao-existe.pem").string();

    // The third case shows a gap in the ticked versions. With TLS 1.0 and 1.2 ticked, a server of
    // 1.1 alone still gets to choose 1.1, and the run must then refuse it, as the message says.
    // The SSL case uses the good server, so the ticked set is the only cause.
    const Case cases[] = {
        {"a server of TLS 1.0 alone, TLS 1.2 offered", [&] { return RunGiven{onlyTls10.Url(kPath)}; },
         FailureClass::TlsVersionRefused, StartsWith("Error sending data: (35) "),
         AllOf(HasSubstr("fase 1 (TLS 1.2)"), HasSubstr("caixas"), HasSubstr("quintaro-cli diagnose"))},
        {"a server of TLS 1.3 alone, from the terminal",
         [&] { return RunGiven{onlyTls13.Url(kPath), "", {tls::Version::TLS11, tls::Version::TLS12}, FrontEnd::Terminal}; },
         FailureClass::TlsVersionRefused, StartsWith("Error sending data: (35) "),
         AllOf(HasSubstr("(TLS 1.1, TLS 1.2)"), HasSubstr("--tls padrao"))},
        {"the server chose a version between those ticked",
         [&] { return RunGiven{onlyTls11.Url(kPath), "", {tls::Version::TLS10, tls::Version::TLS12}}; },
         FailureClass::TlsVersionRefused,
         "Error sending data: (35) The server chose TLS 1.1, which is not among the allowed versions (TLS 1.0, "
         "TLS 1.2)",
         HasSubstr("(TLS 1.0, TLS 1.2)")},
        {"only SSL ticked", [&] { return RunGiven{good.Url(kPath), "", {tls::Version::SSL3}}; },
         FailureClass::NoTlsVersionToOffer,
         "Error sending data: (4) No protocol version to offer: SSL 3.0 is not supported by this TLS library.",
         HasSubstr("SSL 3.0")},
        {"expired", [&] { return RunGiven{expired.Url(kPath)}; }, FailureClass::CertificateExpired, certificateText,
         AllOf(HasSubstr("127.0.0.1"), HasSubstr("timedatectl"))},
        {"not yet valid", [&] { return RunGiven{notYetValid.Url(kPath)}; }, FailureClass::CertificateNotYetValid,
         certificateText, AllOf(HasSubstr("atrasado"), HasSubstr("timedatectl"))},
        {"issued for another name", [&] { return RunGiven{otherName.Url(kPath)}; }, FailureClass::CertificateWrongName,
         certificateText, AllOf(HasSubstr("não para 127.0.0.1"), HasSubstr("/etc/hosts"))},
        {"self-signed", [&] { return RunGiven{selfSigned.Url(kPath)}; }, FailureClass::CertificateUntrusted,
         certificateText, AllOf(HasSubstr("autoassinado"), HasSubstr("update-ca-certificates"))},
        {"an authority this machine does not trust", [&] { return RunGiven{good.Url(kPath), aCaOfNobody}; },
         FailureClass::CertificateUntrusted, certificateText,
         AllOf(HasSubstr("não foi emitido por uma autoridade"), HasSubstr("update-ca-certificates"))},
        {"a CA file that cannot be read", [&] { return RunGiven{good.Url(kPath), unreadable}; },
         FailureClass::LocalSetup, "Error sending data: (77) error setting certificate file: " + unreadable + ".",
         AllOf(HasSubstr(unreadable), HasSubstr("--ca-file"))},
    };
    // Each setup is called just before its run, one case after another.
    for (const Case& c : cases) Check(c, RunWith(c.setup()));
}

TEST_F(FailureReports, TheWayToTheServer)
{
    testsupport::RefusingPort closed;
    std::string closedPort = closed.Url().substr(std::string_view("https://127.0.0.1:").size());
    closedPort.pop_back();  // the final slash
    testsupport::RefusingPort refusingProxy;
    // "https://127.0.0.1:<port>/" as a proxy's address.
    std::string refusing = "http://" + refusingProxy.Url().substr(std::string_view("https://").size());
    refusing.pop_back();
    // A TLS server answers a proxy's plain CONNECT with nothing a proxy says.
    TlsServer notAProxy;
    const std::string broken = "http://127.0.0.1:" + std::to_string(notAProxy.Port());
    TlsServer good;

    // Adding "ws" straight to the closed port's URL relies on that URL ending in a slash.
    const Case cases[] = {
        {"a closed port", [&] { return RunGiven{closed.Url() + "ws"}; }, FailureClass::ConnectionRefused,
         StartsWith("Error sending data: (7) "), AllOf(HasSubstr("porta " + closedPort), HasSubstr("firewall"))},
        {"a name that does not resolve", [&] { return RunGiven{"https://" + kNameThatDoesNotResolve + kPath}; },
         FailureClass::HostNotFound, StartsWith("Error sending data: (6) "),
         AllOf(HasSubstr(kNameThatDoesNotResolve), HasSubstr("/etc/resolv.conf"))},
    };
    for (const Case& c : cases) Check(c, RunWith(c.setup()));

    {
        // The block ends the variable's life before the next case, which must find only the
        // upper-case name set. Between them the two cases check that the explanation names the
        // variable actually used. The target is the good server, so the proxy alone is to blame.
        settingstest::ScopedVariable proxy("https_proxy", refusing.c_str());
        Check({"a proxy that refuses connections", {}, FailureClass::ProxyFailure,
               StartsWith("Error sending data: ("),
               AllOf(HasSubstr("proxy " + refusing + ", definido na variável de ambiente https_proxy"),
                     HasSubstr("no_proxy"))},
              RunWith({good.Url(kPath)}));
    }
    {
        settingstest::ScopedVariable proxy("HTTPS_PROXY", broken.c_str());
        Check({"a proxy that answers no proxy's words", {}, FailureClass::ProxyFailure,
               StartsWith("Error sending data: ("), HasSubstr("proxy " + broken + ", definido na variável de ambiente HTTPS_PROXY")},
              RunWith({good.Url(kPath)}));
    }
}

TEST_F(FailureReports, RepliesThatAreNoAnswerOfTheService)
{
    TlsServer server;
    Reply html;
    html.headers = {{"Content-Type", "text/html"}};
    html.body = "<html><body>Portal de acesso</body></html>";
    Reply empty;
    empty.headers = {{"Content-Type", "text/xml"}};
    Reply huge;
    huge.headers = {{"Content-Type", "text/xml"}};
    // One byte over the limit: 16 * 1024 * 1024 is 16777216, the number in the expected message,
    // and this body has 16777217.
    huge.generatedBody = 16 * 1024 * 1024 + 1;
    // The body is a SOAP fault although the status is 500. The message keeps the HTTP wording,
    // while the class must be SoapFault and the service's own words must arrive in serviceReason.
    Reply fault = Reply::Xml(ReplyFile("fault.xml"));
    fault.statusLine = "HTTP/1.1 500 Internal Server Error";
    Reply missing = Reply::Xml("<html/>");
    missing.statusLine = "HTTP/1.1 404 Not Found";
    // The service's own reply, but for one value that is no number; and one
    // without its record.
    std::string phaseOne = ReplyFile("executarSolicitacao.xml");
    // Replaces the five characters ">30.0" with ">trinta" and leaves the closing tag alone. If the
    // stored reply no longer holds that text, find gives npos and replace throws, so the test
    // fails instead of sending an unchanged reply.
    phaseOne.replace(phaseOne.find(">30.0</qtAutorizada>"), 5, ">trinta");
    const Reply badNumber = Reply::Xml(phaseOne);
    // A well-formed envelope with the right response element, whose return is marked nil. Parsing
    // succeeds, and only the record is absent.
    const Reply noRecord = Reply::Xml(
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soapenv:Body>"
        "<ns1:executarSolicitacaoResponse xmlns:ns1=\"http://service.datasus.org/\">"
        "<executarSolicitacaoReturn xsi:nil=\"true\"/></ns1:executarSolicitacaoResponse></soapenv:Body>"
        "</soapenv:Envelope>");
    const std::string address = server.Url(kPath);

    // Pairs each case with the reply to serve. The setups are empty because every run here uses
    // the same address.
    const struct {
        Case c;
        Reply reply;
    } cases[] = {
        {{"an HTML page", {}, FailureClass::ReplyNotSoap,
          "Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\"",
          AllOf(HasSubstr("(text/html)"), HasSubstr("Abra " + address + " num navegador"))},
         html},
        {{"an empty reply", {}, FailureClass::ReplyNotSoap, "Invalid HTTP Response: Length is 0.", HasSubstr("vazia")},
         empty},
        {{"a reply of more than 16 MiB", {}, FailureClass::ReplyNotSoap,
          "Error reading data: (63) The reply is larger than the 16777216 bytes accepted.", HasSubstr("16 MiB")},
         huge},
        {{"a fault sent with status 500", {}, FailureClass::SoapFault,
          "Internal Server Error (500) - '" + address + "'", HasSubstr("suporte do serviço Farmácia Popular")},
         fault},
        {{"status 404", {}, FailureClass::HttpErrorStatus, "Not Found (404) - '" + address + "'",
          AllOf(HasSubstr("erro HTTP 404"), HasSubstr("endereço do serviço pode estar errado"))},
         missing},
        {{"a number that is none", {}, FailureClass::ReplyBadNumber, "'trinta' is not a valid floating point value.",
          AllOf(HasSubstr("o campo qtAutorizada traz \"trinta\""), HasSubstr("deveria haver um número"))},
         badNumber},
        {{"a reply without its record", {}, FailureClass::NoReplyRecord, HasSubstr("executarSolicitacao"),
          HasSubstr("não traz o registro de retorno")},
         noRecord},
    };
    for (const auto& [c, reply] : cases) {
        // The reply has to be queued before the run that asks for it, one for each run.
        server.Enqueue(reply);
        const FailureReport report = RunWith({address});
        Check(c, report);
        // Only a fault carries a reason given by the service. For the other replies the field must
        // stay empty, so that no text of ours passes for the service's.
        if (c.kind == FailureClass::SoapFault)
            EXPECT_THAT(report.serviceReason, HasSubstr("Usuário ou senha da farmácia inválidos"));
        else
            EXPECT_EQ(report.serviceReason, "") << c.what;
    }
}

TEST_F(FailureReports, TheSettingsAndThePasswordKey)
{
    TlsServer server;
    // Filled by position: CNPJ, pharmacy login and password, seller's CPF and password. All are
    // text, so a swapped pair would still compile.
    quintaro::Credentials fields{"12.345.678/0001-95", "farmacia", "senha-da-farmacia", "123.456.789-01",
                                 "senha-do-vendedor"};
    const std::string settings = (scratch.path() / "Quintaro.ini").string();
    // Makes a run that saves the fields to the given path. The path is copied because the function
    // outlives this call; the fields are only referred to, and live as long as the test.
    const auto saving = [&](const std::string& path) {
        return RunGiven{server.Url(kPath), "", {tls::Version::TLS12}, FrontEnd::Window,
                     [path, &fields] { quintaro::SaveFields(path, fields); }};
    };
    const std::string key = keys.KeyFile().string();
    fs::create_directories(keys.KeyFile().parent_path());
    // The folder is open to its owner alone, so that the key file's own content or mode is what
    // each case gets wrong.
    fs::permissions(keys.KeyFile().parent_path(), fs::perms::owner_all);

    // Five bytes with the private mode 0600: the content is wrong and the mode is not.
    std::ofstream(key, std::ios::binary) << "curta";
    ::chmod(key.c_str(), 0600);
    Check({"a damaged key", {}, FailureClass::PasswordKey, StartsWith("The password key " + key + " is damaged"),
           HasSubstr("\"rm " + key + "\"")},
          RunWith(saving(settings)));

    // The reverse of the case above: 32 bytes, but mode 0644, and the report must speak of other
    // users and not of damage.
    std::ofstream(key, std::ios::binary | std::ios::trunc) << std::string(32, 'k');
    ::chmod(key.c_str(), 0644);
    Check({"a key others can read", {}, FailureClass::PasswordKey,
           StartsWith("The password key " + key + " is open to other users"), HasSubstr("\"chmod 600 " + key + "\"")},
          RunWith(saving(settings)));
    // The open key must go, or the next case could fail on it before the settings file is written.
    fs::remove(key);

    // A file where the settings' folder should be: no user can write there.
    const fs::path notAFolder = scratch.path() / "arquivo";
    std::ofstream(notAFolder) << "x";
    const std::string unwritable = (notAFolder / "Quintaro.ini").string();
    Check({"a settings folder that cannot be written", {}, FailureClass::SettingsNotWritable,
           "Unable to write to " + unwritable + ".", AllOf(HasSubstr(unwritable), HasSubstr("ls -ld"))},
          RunWith(saving(unwritable)));
}

TEST_F(FailureReports, TheStationTool)
{
    TlsServer server;
    const std::string folder = toolFolder.path().string();

    // Takes away the working tool that the fixture wrote.
    fs::remove(Tool());
    Check({"missing", {}, FailureClass::StationTool,
           "Unable to find the station tool gbasmsb.exe in " + folder + ".",
           AllOf(HasSubstr("copie-a, sem sudo, para " + folder), HasSubstr("ponto de venda"))},
          RunWith({server.Url(kPath)}));

    // The script would run if it could be started; only the execute permission is missing.
    WriteTool("#!/bin/sh\nprintf 'DNA\\n'\n", fs::perms::owner_read | fs::perms::owner_write);
    Check({"not executable", {}, FailureClass::StationTool, StartsWith("Unable to start the station tool " + Tool()),
           HasSubstr("\"chmod +x " + Tool() + "\"")},
          RunWith({server.Url(kPath)}));

    // The length 8 is given because the literal contains zero bytes, at which a plain conversion
    // to string would stop. With the 120 zeros the file has 128 bytes. The default mode makes it
    // executable, so the content is at fault.
    WriteTool(std::string("MZ\x90\0\x03\0\0\0", 8) + std::string(120, '\0'));
    Check({"a damaged Windows program", {}, FailureClass::StationTool,
           "The station tool " + Tool() + " is no sound Windows program: its PE header is missing or the file is cut short.",
           AllOf(HasSubstr("programa do Windows danificado ou incompleto"), HasSubstr("Copie de novo"))},
          RunWith({server.Url(kPath)}));
#ifdef QUINTARO_WINDOWS_TOOL_32
    {
        // Without Wine: the Debian commands that install it and its 32-bit part.
        fs::copy_file(QUINTARO_WINDOWS_TOOL_32, Tool(), fs::copy_options::overwrite_existing);
        // An empty folder as the whole PATH hides any Wine installed on this machine. The tool is
        // still found, since its folder is passed to the search directly. The variable's scope
        // ends with the block.
        testsupport::TempDir noPrograms;
        settingstest::ScopedVariable path("PATH", noPrograms.path().c_str());
        Check({"a 32-bit Windows program and no Wine", {}, FailureClass::StationTool,
               StartsWith("The station tool " + Tool() + " is a 32-bit Windows program"),
               AllOf(HasSubstr("programa do Windows de 32 bits"), HasSubstr("\"apt install wine wine64\""),
                     HasSubstr("\"dpkg --add-architecture i386\", \"apt update\" e \"apt install wine32:i386\""))},
              RunWith({server.Url(kPath)}));
    }
#endif
    // One server serves all the runs above, so this single check covers each of them.
    EXPECT_TRUE(server.Requests().empty()) << "nothing is sent without the station's identification";
}

} // namespace
