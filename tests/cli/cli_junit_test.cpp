// What quintaro-cli writes for a CI: the JUnit reports, each validated
// against the common JUnit schema (Jenkins' junit-10.xsd) and read back with
// XPath, for a run that passes, one refused, one ended by an error, and a
// stand-in's whole run; and the stand-in's journal of calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/call_journal.h"
#include "cli/junit_report.h"
#include "standin/accounts.h"
#include "standin/call_handler.h"
#include "standin/served_call.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/refusing_port.h"

namespace {

using namespace clitest;
using testing::HasSubstr;

// A report read back: valid against the schema, and its values by XPath.
class JUnitDocument {
public:
    // Reads and validates in one go, so a report is checked before a test asks about it. A missing
    // or malformed file leaves doc_ null, Valid() false and Value() empty instead of throwing.
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network.
    explicit JUnitDocument(const fs::path& file) : doc_(xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET))
    {
        if (!doc_) return;
        const std::string schemaFile = std::string(QUINTARO_TEST_DATA) + "/schemas/junit-10.xsd";
        const std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
            xmlSchemaNewParserCtxt(schemaFile.c_str()), &xmlSchemaFreeParserCtxt);
        const std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> schema(xmlSchemaParse(parser.get()), &xmlSchemaFree);
        // An unreadable schema throws, so that it is not mistaken for an invalid report.
        if (!schema) throw std::runtime_error("the JUnit schema cannot be read: " + schemaFile);
        const std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> validation(
            xmlSchemaNewValidCtxt(schema.get()), &xmlSchemaFreeValidCtxt);
        // libxml2 gives 0 for a valid document, a positive error code for an invalid one and -1
        // for an internal error, so nothing but 0 counts.
        valid_ = xmlSchemaValidateDoc(validation.get(), doc_.get()) == 0;
    }

    bool Valid() const { return valid_; }

    // The XPath expression's value as a text (string(...), count(...)).
    std::string Value(const std::string& expression) const
    {
        if (!doc_) return {};
        const std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc_.get()),
                                                                                     &xmlXPathFreeContext);
        const std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context.get()),
            &xmlXPathFreeObject);
        // Marks an expression that could not be evaluated, to tell it from a node that is absent,
        // which comes out as an empty string.
        if (!result) return "(no value)";
        // The text is allocated by libxml2 and has to be given back with xmlFree after the copy. A
        // whole number is written without decimals, so count(...) can be compared with "4".
        xmlChar* text = xmlXPathCastToString(result.get());
        std::string value(reinterpret_cast<const char*>(text));
        xmlFree(text);
        return value;
    }

private:
    struct DocFree {
        void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    };
    std::unique_ptr<xmlDoc, DocFree> doc_;
    bool valid_ = false;
};

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// a child is started to read it.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// "run" pointed at a stand-in once it has said where it listens (its CA in
// the state folder under configHome); empty when it never did.
std::vector<std::string> RunAtStandIn(const CliChild& standIn, const fs::path& configHome)
{
    if (!CliChild::WaitFor([&] { return standIn.Err().find("Uma linha por chamada") != std::string::npos; }))
        return {};
    const std::string announced = "Autorizador de teste em ";
    const std::string err = standIn.Err();
    // Drops everything up to and including the announcement; the next step cuts the rest at the
    // line break, which leaves the bare address.
    std::string url = err.substr(err.find(announced) + announced.size());
    url = url.substr(0, url.find('\n'));
    return {"run", "--endpoint", url, "--ca-file",
            (configHome / "state" / "quintaro" / "autorizador" / "ca.pem").string()};
}

// The number of the phase that ended the run gives most of the expected counts: one case per phase
// in any event, one failure or error where the run ended, and skipped cases for the phases after
// it.
TEST_F(CliEndToEnd, RunJUnitReportsEachPhaseAsADashboardReadsIt)
{
    testsupport::RefusingPort refusing;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string scenario;  // for --autorizador-local; empty: none
        int exitCode;
        int ended;                // the phase that ended the run; 0: none
        const char* verdict;      // failure, error or "" for a pass
        const char* type;         // its type
        const char* messageHolds;
    } cases[] = {
        {"a run that passes", {"run", "--autorizador-local"}, "", 0, 0, "", "", ""},
        {"a run refused in phase 2", {"run", "--autorizador-local"},
         "confirmarAutorizacao recusar 99A \"Autorização não encontrada\"\n", 1, 2, "failure", "service_refusal",
         "Autorização não encontrada"},
        {"a run ended by an error", Concat({"run", "--endpoint", refusing.Url(), "--ca-file",
                                            testsupport::TestPki::Get().CaFile().string()},
                                           TypedFields()),
         "", 2, 1, "error", "connection_refused", "Error sending data"},
    };
    struct Started {
        PortableCopy copy;
        testsupport::TempDir keys;
        // Holds the report, the scenario and, through TMPDIR, the child's temporary files, apart
        // from those of the runs beside it.
        testsupport::TempDir files;
        std::unique_ptr<CliChild> child;
    };
    std::vector<std::unique_ptr<Started>> runs;
    for (const Case& c : cases) {
        auto& run = *runs.emplace_back(std::make_unique<Started>());
        std::vector<std::string> args = Concat(c.args, {"--junit", (run.files.path() / "junit.xml").string()});
        if (!c.scenario.empty()) {
            Write(run.files.path() / "cenario", c.scenario);
            args = Concat(args, {"--cenario", (run.files.path() / "cenario").string()});
        }
        run.child = std::make_unique<CliChild>(run.copy, run.keys.path(), args,
                                               Concat(PasswordEnvironment(), {"TMPDIR=" + run.files.path().string()}));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        Started& run = *runs[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run.child->Wait(), c.exitCode) << run.child->Err();
        const fs::path file = run.files.path() / "junit.xml";
        const JUnitDocument report(file);
        // Stops the whole test, later rows included, because the XPath checks below mean little on
        // a report that was not read or is not valid.
        ASSERT_TRUE(report.Valid()) << ReadFile(file);
        ExpectNoPassword("the JUnit report", ReadFile(file));

        EXPECT_EQ(report.Value("count(/testsuites/testsuite/testcase)"), "4");
        EXPECT_EQ(report.Value("string(//testcase[1]/@name)"), "1 executarSolicitacao");
        EXPECT_EQ(report.Value("string(//testcase[4]/@classname)"), "quintaro.run.executarEstorno");
        EXPECT_EQ(report.Value("count(//testcase/failure | //testcase/error)"), c.ended ? "1" : "0");
        // Ended in phase 2, two cases are skipped; ended in phase 1, three; a run that passes
        // skips none.
        EXPECT_EQ(report.Value("count(//testcase/skipped)"), std::to_string(c.ended ? 4 - c.ended : 0));
        if (c.ended) {
            // For the refused run this is //testcase[2]/failure. The verdict names the element, so
            // a refusal written as an error is not found, and the type check fails.
            const std::string ended = "//testcase[" + std::to_string(c.ended) + "]/" + c.verdict;
            EXPECT_EQ(report.Value("string(" + ended + "/@type)"), c.type);
            EXPECT_THAT(report.Value("string(" + ended + "/@message)"), HasSubstr(c.messageHolds));
            EXPECT_NE(report.Value("string(" + ended + ")"), "") << "no explanation";
        }
        // A local trial's own environment, never the service's homologation.
        const bool local = c.args[1] == "--autorizador-local";
        // The run given --endpoint is expected to say homologation although its address is on the
        // loopback too.
        EXPECT_EQ(report.Value("string(//property[@name='environment']/@value)"), local ? "local" : "homologation");
        EXPECT_THAT(report.Value("string(//property[@name='address']/@value)"), HasSubstr("https://127.0.0.1:"));
        // The number is granted in phase 1, so a run refused in phase 2 still has it and one that
        // ended in phase 1 has none.
        EXPECT_EQ(report.Value("count(//property[@name='authorization'])"), c.ended == 1 ? "0" : "1");
        EXPECT_THAT(report.Value("string(//testsuite/system-out)"), HasSubstr("/quintaro/runs/"));
    }
}

TEST_F(CliEndToEnd, AReportFileThatCannotBeWrittenStopsTheCommandAtStart)
{
    PortableCopy copy;
    testsupport::TempDir keys;
    // A missing parent folder makes the open fail even for root, which file permissions would not
    // stop.
    const std::string nowhere = (keys.path() / "no-such-folder" / "junit.xml").string();
    for (const auto& args : {std::vector<std::string>{"run", "--autorizador-local", "--junit", nowhere},
                             std::vector<std::string>{"autorizador", "--escutar", "127.0.0.1:0", "--login", kLogin,
                                                      "--junit", nowhere}}) {
        CliChild child(copy, keys.path(), args, PasswordEnvironment());
        EXPECT_EQ(child.Wait(), 2) << args[0] << ": " << child.Err();
        EXPECT_THAT(child.Err(), HasSubstr(nowhere)) << args[0];
        EXPECT_THAT(child.Err(), testing::Not(HasSubstr("Autorizador de teste em"))) << args[0];
    }
}

TEST_F(CliEndToEnd, TheStandInsJUnitReportHasACasePerCallAndFailsTheOnesThatBrokeTheContract)
{
    PortableCopy copy;
    testsupport::TempDir keys;
    testsupport::TempDir work;
    const fs::path file = work.path() / "junit.xml";
    CliChild standIn(copy, keys.path(),
                     {"autorizador", "--escutar", "127.0.0.1:0", "--login", kLogin, "--cpf-vendedor", kSellerCpf,
                      "--junit", file.string()},
                     PasswordEnvironment());
    const std::vector<std::string> runAt = RunAtStandIn(standIn, keys.path());
    ASSERT_FALSE(runAt.empty()) << standIn.Err();

    // A whole sale, then one whose pharmacy login the stand-in does not accept.
    for (const auto& [login, exitCode] : {std::pair<std::string, int>{kLogin, 0}, {"outra-farmacia", 1}}) {
        PortableCopy client;
        testsupport::TempDir clientKeys;
        CliChild run(client, clientKeys.path(),
                     Concat(runAt, {"--cnpj", kCnpjDigits, "--login", login, "--cpf-vendedor", kSellerCpf}),
                     PasswordEnvironment());
        EXPECT_EQ(run.Wait(), exitCode) << run.Err();
    }
    // A normal end is asked for, and the report is read after the process has exited, when it can
    // no longer be writing it.
    standIn.Signal(SIGTERM);
    EXPECT_EQ(standIn.Wait(), 0) << standIn.Err();

    const JUnitDocument report(file);
    ASSERT_TRUE(report.Valid()) << ReadFile(file);
    ExpectNoPassword("the stand-in's JUnit report", ReadFile(file));
    // Four calls for the whole sale and one for the refused login, whose run stops at phase 1.
    EXPECT_EQ(report.Value("count(//testcase)"), "5");
    EXPECT_EQ(report.Value("string(//testsuite/@tests)"), "5");
    EXPECT_EQ(report.Value("string(//testsuite/@failures)"), "1");
    EXPECT_EQ(report.Value("string(//testcase[1]/@classname)"), "quintaro.autorizador.executarSolicitacao");
    EXPECT_EQ(report.Value("count(//testcase[position() <= 4]/failure)"), "0");
    EXPECT_EQ(report.Value("string(//testcase[5]/failure/@type)"), "10S");
    EXPECT_EQ(report.Value("string(//testcase[5]/failure/@message)"), "Usuário ou senha da farmácia inválidos.");
}

// Each journal line is read as it appears, while the stand-in runs; killed,
// it leaves only whole lines.
TEST_F(CliEndToEnd, TheStandInsJournalHasAJsonLinePerCallAsItEnds)
{
    PortableCopy copy;
    testsupport::TempDir keys;
    testsupport::TempDir work;
    const fs::path journal = work.path() / "diario.jsonl";
    const fs::path scenario = work.path() / "cenario";
    Write(scenario, "# a receipt refused on purpose\nconfirmarRecebimento recusar 01R \"Cupom fiscal não confere\"\n");
    CliChild standIn(copy, keys.path(),
                     {"autorizador", "--escutar", "127.0.0.1:0", "--login", kLogin, "--cpf-vendedor", kSellerCpf,
                      "--cenario", scenario.string(), "--diario", journal.string()},
                     PasswordEnvironment());
    const std::vector<std::string> runAt = RunAtStandIn(standIn, keys.path());
    ASSERT_FALSE(runAt.empty()) << standIn.Err();
    PortableCopy client;
    testsupport::TempDir clientKeys;
    CliChild sale(client, clientKeys.path(), Concat(runAt, TypedFields()), PasswordEnvironment());
    // Phase 3 is refused, so the client ends with 1 and makes three calls, not four.
    EXPECT_EQ(sale.Wait(), 1) << sale.Err();
    const auto lines = [&] {
        std::vector<std::string> whole;
        std::istringstream in(ReadFile(journal));
        for (std::string line; std::getline(in, line);) whole.push_back(line);
        return whole;
    };
    ASSERT_TRUE(CliChild::WaitFor([&] { return lines().size() == 3; })) << ReadFile(journal);
    standIn.Signal(SIGKILL);
    standIn.Wait();

    const std::string text = ReadFile(journal);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    ExpectNoPassword("the journal", text);
    const std::vector<std::string> all = lines();
    ASSERT_EQ(all.size(), 3u) << text;
    std::vector<QJsonObject> calls;
    for (const std::string& line : all) calls.push_back(OneJsonObject(line));
    EXPECT_EQ(calls[0]["operation"].toString(), "executarSolicitacao");
    EXPECT_EQ(calls[0]["cnpj"].toString(), kCnpjDigits);
    EXPECT_EQ(calls[0]["code"].toString(), "00S");
    EXPECT_EQ(calls[0]["message"].toString(), "Solicitação autorizada.");
    EXPECT_TRUE(calls[0]["rule"].isNull());
    EXPECT_TRUE(calls[0]["scenario_line"].isNull());
    EXPECT_EQ(calls[0]["authorization"].toString().size(), 16);
    EXPECT_TRUE(calls[0]["duration_ms"].isDouble());
    EXPECT_THAT(calls[0]["time"].toString().toStdString(), testing::MatchesRegex("[0-9]{4}-[0-9]{2}-.*T.*"));
    EXPECT_EQ(calls[2]["operation"].toString(), "confirmarRecebimento");
    EXPECT_EQ(calls[2]["code"].toString(), "01R");
    EXPECT_EQ(calls[2]["message"].toString(), "Cupom fiscal não confere");
    EXPECT_EQ(calls[2]["scenario_line"].toInt(), 2);
    // The third call is about the sale the first one opened, so both lines must carry the same
    // number.
    EXPECT_EQ(calls[2]["authorization"].toString(), calls[0]["authorization"].toString());
}

// The journal and the JUnit report carry a fault's text: under either
// reading, a password sent in a field the call fails on is in neither.
TEST(StandInReports, AFaultsTextInTheJournalAndTheReportHoldsNoValueSent)
{
    const std::string password = "Qz7Wk9Xv";
    // Builds a request around the in0 a case supplies and puts the password in senhaFarmacia as
    // well, followed there by the byte E9. That byte before a '<' is not valid UTF-8. The hex
    // escape also ends there, as '<' is no hex digit.
    const auto body = [&](const std::string& in0, const std::string& prolog) {
        return prolog +
               "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
               "<ns1:executarSolicitacao xmlns:ns1=\"http://service.datasus.org/\"><in0>" +
               in0 + "</in0><in1><senhaFarmacia>" + password +
               "\xE9</senhaFarmacia></in1></ns1:executarSolicitacao></e:Body></e:Envelope>";
    };
    // Declares UTF-8, which the byte E9 in the body breaks; the other two cases send no
    // declaration and put the password in a typed field.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"in a number field",
         body("<arrMedicamentoDTO><i><qtPrescrita>" + password + "</qtPrescrita></i></arrMedicamentoDTO>", "")},
        {"in a date field", body("<dtEmissaoReceita>" + password + "</dtEmissaoReceita>", "")},
        {"in bytes not of the declared encoding", body("", latin1)},
    };
    for (const auto reading : {authorizer::Strictness::AsServiceStack, authorizer::Strictness::Lenient}) {
        standin::ContractSettings settings;
        settings.accounts = standin::Trial().accounts;
        settings.reading = reading;
        const std::unique_ptr<standin::CallHandler> contract = standin::MakeContractHandler(settings);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (reading == authorizer::Strictness::Lenient ? " (lenient)" : ""));
            const standin::HandledCall handled = contract->Handle(c.body);
            ASSERT_EQ(handled.summary.result, "fault");
            const auto received = std::chrono::system_clock::now();
            const std::string journal = quintaro::cli::JournalLine(
                {received, std::chrono::milliseconds(1), handled.summary, "POST / HTTP/1.1", "", "", "", true});
            const std::string report =
                quintaro::cli::JUnitOfStandIn({{received, std::chrono::milliseconds(1), handled.summary}});
            // Shows the fault did reach both texts, without which finding no password would prove
            // nothing.
            EXPECT_THAT(journal, HasSubstr("\"fault\""));
            EXPECT_THAT(report, HasSubstr("<failure type=\"fault\""));
            // Slides a window of four characters over the password: with eight characters, i goes
            // from 0 to 4 and five pieces are searched for. A value that was cut short in the text
            // is found this way too, as long as four characters in a row remain.
            for (std::size_t i = 0; i + 4 <= password.size(); ++i) {
                EXPECT_THAT(journal, testing::Not(HasSubstr(password.substr(i, 4)))) << journal;
                EXPECT_THAT(report, testing::Not(HasSubstr(password.substr(i, 4)))) << report;
            }
        }
    }
}

} // namespace
