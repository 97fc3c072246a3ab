// Each kind of failure a run can end with gets its class from the facts its
// error carries, whatever its text and whatever wraps it; the explanation
// fills in this failure's facts and the front end's own way out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "core/report/failure_explanation.h"
#include "core/settings/ini_file.h"
#include "core/secrets/password_key.h"
#include "core/run/phases.h"
#include "core/run/station_tool.h"
#include "base/transport_facts.h"
#include "net/errors.h"
#include "soap/errors.h"

namespace {

using quintaro::ExplainFailure;
using quintaro::FailureClass;
using testing::HasSubstr;
using testing::Not;
using namespace base;
using namespace net;
using namespace soap;

// The common start for the transport cases: a stage and a plausible server, with the problem
// fields left at their defaults. Each case then sets only the facts that should decide its class,
// so a wrong class points at those facts.
TransportFacts Facts(TransportStage stage)
{
    TransportFacts facts;
    facts.stage = stage;
    facts.host = "autorizador.example";
    facts.port = 8443;
    facts.address = "https://autorizador.example:8443/ws";
    return facts;
}

// The facts come by value, so a named set passed in is copied and can be used again for another
// case. The error is wrapped without being thrown, which is enough because ExplainFailure takes an
// exception_ptr.
std::exception_ptr Transport(TransportFacts facts)
{
    // The text says nothing the class could be read from.
    return std::make_exception_ptr(HttpError("texto qualquer", std::move(facts)));
}

// The transport errors all share one message, so only their facts can tell them apart; the other
// errors are told apart by their type. The last case turns this round: its text reads like a
// sending error, but a plain runtime_error carries no facts and must come out as Other.
TEST(FailureExplanation, TheClassComesFromTheFactsNotTheText)
{
    // A time-out and a lost connection can happen at the same stage, so the flag, not the stage,
    // makes this one TimedOut.
    auto timedOut = Facts(TransportStage::Receive);
    timedOut.timedOut = true;
    // The flag separates a refused version from other handshake failures: the same stage without
    // it is expected to give TlsHandshakeFailed.
    auto refused = Facts(TransportStage::TlsHandshake);
    refused.versionRefused = true;
    auto status = Facts(TransportStage::Receive);
    status.reply = ReplyProblem::ErrorStatus;
    status.httpStatus = 502;
    // Copied after the reply problem is set, so this is still an ErrorStatus reply, now with
    // status 500 and a fault text. It must become SoapFault and not HttpErrorStatus: what the
    // service said in its fault outranks the bare status.
    auto fault = status;
    fault.httpStatus = 500;
    fault.faultString = "Usuário inválido";
    auto html = Facts(TransportStage::Receive);
    html.reply = ReplyProblem::NotXmlContentType;
    auto noVersion = Facts(TransportStage::Setup);
    noVersion.setup = SetupProblem::NoTlsVersionToOffer;
    auto caFile = Facts(TransportStage::Setup);
    caFile.setup = SetupProblem::CaFileUnreadable;
    // The certificate cases share one stage and differ only in the problem. Untrusted and
    // SelfSigned are expected to end in the same class, while the two date problems are kept
    // apart.
    const auto certificate = [](CertificateProblem problem) {
        auto facts = Facts(TransportStage::CertificateCheck);
        facts.certificate = problem;
        return facts;
    };
    // Several errors may share a class: an HTML page, text that is not XML, a reply that is not
    // SOAP and the codec's base exception all give ReplyNotSoap. A new class needs a row here,
    // since nothing checks that the table covers them all.
    const struct {
        const char* what;
        std::exception_ptr error;
        FailureClass kind;
    } cases[] = {
        {"version refused", Transport(refused), FailureClass::TlsVersionRefused},
        {"other handshake failure", Transport(Facts(TransportStage::TlsHandshake)), FailureClass::TlsHandshakeFailed},
        {"SSL only", Transport(noVersion), FailureClass::NoTlsVersionToOffer},
        {"CA file", Transport(caFile), FailureClass::LocalSetup},
        {"untrusted", Transport(certificate(CertificateProblem::Untrusted)), FailureClass::CertificateUntrusted},
        {"self-signed", Transport(certificate(CertificateProblem::SelfSigned)), FailureClass::CertificateUntrusted},
        {"expired", Transport(certificate(CertificateProblem::Expired)), FailureClass::CertificateExpired},
        {"not yet valid", Transport(certificate(CertificateProblem::NotYetValid)), FailureClass::CertificateNotYetValid},
        {"other name", Transport(certificate(CertificateProblem::OtherName)), FailureClass::CertificateWrongName},
        {"no name", Transport(Facts(TransportStage::NameResolution)), FailureClass::HostNotFound},
        {"refused", Transport(Facts(TransportStage::Connect)), FailureClass::ConnectionRefused},
        {"proxy", Transport(Facts(TransportStage::Proxy)), FailureClass::ProxyFailure},
        {"lost while sending", Transport(Facts(TransportStage::Send)), FailureClass::ConnectionLost},
        {"time-out", Transport(timedOut), FailureClass::TimedOut},
        {"status", Transport(status), FailureClass::HttpErrorStatus},
        {"fault with status 500", Transport(fault), FailureClass::SoapFault},
        {"html page", Transport(html), FailureClass::ReplyNotSoap},
        {"not XML", std::make_exception_ptr(XmlParseError("x")), FailureClass::ReplyNotSoap},
        {"no record", std::make_exception_ptr(quintaro::NoReplyRecordError("x")), FailureClass::NoReplyRecord},
        {"not SOAP", std::make_exception_ptr(SoapConvertError("x")), FailureClass::ReplyNotSoap},
        {"bad number", std::make_exception_ptr(ConvertError("x", "doze", "qtAutorizada")), FailureClass::ReplyBadNumber},
        {"bad date", std::make_exception_ptr(XsDateTimeError("x", "ontem", "dtEmissao")), FailureClass::ReplyBadDate},
        // Any other error of the codec is one of a reply that cannot be read.
        {"codec's base class", std::make_exception_ptr(soap::Exception("x")), FailureClass::ReplyNotSoap},
        {"fault", std::make_exception_ptr(ServiceFault("Usuário inválido", "soapenv:Server")),
         FailureClass::SoapFault},
        {"station tool",
         std::make_exception_ptr(quintaro::StationToolError(quintaro::StationToolProblem::NoOutput, "x")),
         FailureClass::StationTool},
        {"settings", std::make_exception_ptr(quintaro::IniFileError("x", "/x/Quintaro.ini")),
         FailureClass::SettingsNotWritable},
        {"key", std::make_exception_ptr(quintaro::PasswordKeyError(quintaro::KeyProblem::Damaged, "/k", "x")),
         FailureClass::PasswordKey},
        {"anything else", std::make_exception_ptr(std::runtime_error("Error sending data: (6) x")),
         FailureClass::Other},
    };
    // No context is passed, so the headline falls back to phase 1, as the expected prefix shows.
    // The prefix and the final full stop are checked for every class, which keeps each headline
    // one complete sentence whatever failed.
    for (const auto& c : cases) {
        const auto explained = ExplainFailure(c.error);
        EXPECT_EQ(explained.kind, c.kind) << c.what;
        EXPECT_EQ(explained.id, quintaro::FailureId(c.kind)) << c.what;
        EXPECT_FALSE(explained.explanation.empty()) << c.what;
        EXPECT_THAT(explained.headline, testing::StartsWith("A fase 1 de 4, pré-autorização, ")) << c.what;
        EXPECT_THAT(explained.headline, testing::EndsWith(".")) << c.what;
    }
}

// The first line says, in Portuguese, which phase failed and what failed,
// with the facts of this failure.
TEST(FailureExplanation, TheHeadlineNamesThePhaseAndWhatFailed)
{
    auto timedOut = Facts(TransportStage::Receive);
    timedOut.timedOut = true;
    // The wait is a fact of its own beside the flag: the 60 seconds given here are the "60
    // segundos" of the headline below.
    timedOut.waited = std::chrono::seconds(60);
    // The context holds the front end, the phase and the text of the TLS versions offered, in that
    // order. Here the versions are left empty, as a time-out does not need them.
    const quintaro::ExplanationContext phaseTwo{quintaro::FrontEnd::Window, 2, {}};
    EXPECT_EQ(ExplainFailure(Transport(timedOut), phaseTwo).headline,
              "A fase 2 de 4, confirmação da autorização, não recebeu resposta do servidor em 60 segundos.");

    // ConvertError takes its own text, then the value received, then the field's name. The
    // headline and the explanation must both quote the last two, so the operator sees what was
    // wrong without reading the technical message.
    const auto number = ExplainFailure(std::make_exception_ptr(ConvertError("x", "doze", "qtAutorizada")));
    EXPECT_THAT(number.headline, HasSubstr("o campo qtAutorizada traz \"doze\""));
    EXPECT_THAT(number.explanation, HasSubstr("o campo qtAutorizada traz \"doze\""));
    // The value is 500 characters long, so a headline under 200 bytes can only hold a part of it.
    // The limit is in bytes, and each accented letter in the sentence takes two of them.
    const auto date = ExplainFailure(std::make_exception_ptr(XsDateTimeError("x", std::string(500, 'z'), "dtEmissao")),
                                     {quintaro::FrontEnd::Terminal, 3, {}});
    EXPECT_THAT(date.headline, testing::StartsWith("A fase 3 de 4, confirmação do recebimento, "));
    EXPECT_THAT(date.headline, HasSubstr("o campo dtEmissao traz \"zzz"));
    EXPECT_LT(date.headline.size(), 200u) << "a long value is cut";

    // A refusal is an answer and not an error, so it has its own function and takes only the
    // context.
    const auto refusal = quintaro::ExplainRefusal({quintaro::FrontEnd::Window, 4, {}});
    EXPECT_EQ(refusal.headline, "A fase 4 de 4, estorno, foi recusada pelo serviço Farmácia Popular.");
}

// A local trial is answered by the program's own stand-in: nothing it says is
// the service's, and what it granted is gone with it.
TEST(FailureExplanation, ALocalTrialIsNeverTakenForTheService)
{
    // The fourth member marks the run as local; the scenario line after it is left at its default.
    quintaro::ExplanationContext local{quintaro::FrontEnd::Terminal, 2, {}, quintaro::Environment::Local};
    const auto refusal = quintaro::ExplainRefusal(local);
    EXPECT_EQ(refusal.headline, "A fase 2 de 4, confirmação da autorização, foi recusada pelo autorizador local.");
    // No scenario line answered: the stand-in's contract refused.
    EXPECT_THAT(refusal.explanation, HasSubstr("regras do contrato"));
    EXPECT_THAT(refusal.explanation, Not(HasSubstr("suporte do serviço")));
    auto status = Facts(TransportStage::Receive);
    status.reply = ReplyProblem::ErrorStatus;
    // In a local run even a server error must not send the operator to the service's support,
    // because the service never saw the request.
    status.httpStatus = 503;
    EXPECT_THAT(ExplainFailure(Transport(status), local).explanation, Not(HasSubstr("suporte do serviço")));
    EXPECT_THAT(ExplainFailure(std::make_exception_ptr(ServiceFault("x", "soapenv:Server")), local).headline,
                HasSubstr("pelo autorizador local"));

    // An authorization with all that a reversal would need: number, CNPJ and barcode, and a record
    // path passed below. Only the environment can therefore be the reason why no reversal is
    // offered.
    quintaro::OpenAuthorization open;
    open.authorization = "123456";
    open.cnpj = "12345678000195";
    open.barcode = "7896004712345";
    open.environment = quintaro::Environment::Local;
    // Each front end has its own way to reverse, a button in the window and a command in the
    // terminal, so both are checked for not offering it.
    for (const auto frontEnd : {quintaro::FrontEnd::Window, quintaro::FrontEnd::Terminal}) {
        const std::string text = quintaro::ExplainUnreversed(open, frontEnd, "/tmp/registro.txt");
        EXPECT_THAT(text, HasSubstr("não há o que estornar"));
        EXPECT_THAT(text, Not(HasSubstr("estornar --registro")));
        EXPECT_THAT(text, Not(HasSubstr("Estornar a autorização")));
        EXPECT_THAT(text, Not(HasSubstr("homologação")));
    }
}

// A local trial's answer is named by what gave it: the scenario's line, or
// the stand-in's contract; the service's runs never speak of a scenario.
TEST(FailureExplanation, ALocalTrialNamesTheScenarioLineThatAnswered)
{
    // Receive with no other fact set is a plain lost connection, neither a time-out nor a bad
    // reply.
    auto lost = Facts(TransportStage::Receive);
    // An empty exception_ptr tests as false, which is how the loop below tells a refusal from a
    // failure.
    const auto refusal = [] { return std::exception_ptr(); };
    const struct {
        const char* what;
        std::exception_ptr error;  // none: a refusal
        quintaro::Environment environment;
        int scenarioLine;
        std::string says;
        std::string saysNot;
    } cases[] = {
        {"a refusal by a line", refusal(), quintaro::Environment::Local, 3,
         "recusou a fase 2, como manda a linha 3 do cenário dele (--cenario);", "regras do contrato"},
        {"a refusal by the contract", refusal(), quintaro::Environment::Local, 0,
         "recusou a fase 2, por uma das regras do contrato que ele verifica (quintaro-cli autorizador --codigos);",
         "linha"},
        {"a fault by a line", std::make_exception_ptr(ServiceFault("x", "soapenv:Server")),
         quintaro::Environment::Local, 2, "(código soapenv:Server), como manda a linha 2 do cenário dele (--cenario);",
         "Quem respondeu assim"},
        {"a connection a line closed", Transport(lost), quintaro::Environment::Local, 4,
         "Foi o autorizador local que respondeu assim, como manda a linha 4 do cenário dele (--cenario). Nada foi "
         "enviado ao serviço Farmácia Popular",
         "rede da farmácia"},
        {"a connection lost with no line", Transport(lost), quintaro::Environment::Local, 0, "caiu", "cenário"},
        {"the service's run", Transport(lost), quintaro::Environment::Homologation, 4, "caiu", "cenário"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The phase is fixed at 2, which the "recusou a fase 2" texts in the table rely on.
        quintaro::ExplanationContext context{quintaro::FrontEnd::Terminal, 2, {}, c.environment, c.scenarioLine};
        const auto why = c.error ? ExplainFailure(c.error, context) : quintaro::ExplainRefusal(context);
        EXPECT_THAT(why.explanation, HasSubstr(c.says));
        EXPECT_THAT(why.explanation, Not(HasSubstr(c.saysNot)));
    }
}

// The outer runtime_error alone would be classed as Other. HostNotFound shows that the nested
// HttpError was reached and its facts were used, so a phase may wrap an error to add its own text
// without changing the class.
TEST(FailureExplanation, TheInnermostErrorIsClassified)
{
    std::exception_ptr nested;
    try {
        try {
            throw HttpError("x", Facts(TransportStage::NameResolution));
        } catch (...) {
            std::throw_with_nested(std::runtime_error("phase 1"));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    EXPECT_EQ(ExplainFailure(nested).kind, FailureClass::HostNotFound);
}

// One error is explained four times and only the context changes, so each difference in the advice
// comes from the front end, the phase or the versions text.
TEST(FailureExplanation, TheVersionsAdviceFitsThePhaseAndTheFrontEnd)
{
    auto facts = Facts(TransportStage::TlsHandshake);
    facts.versionRefused = true;
    const auto error = Transport(facts);
    // In the window the advice speaks of the check boxes and must not mention the --tls option,
    // which belongs to the terminal program.
    const auto window = ExplainFailure(error, {quintaro::FrontEnd::Window, 1, "TLS 1.2"}).explanation;
    EXPECT_THAT(window, HasSubstr("(TLS 1.2)"));
    EXPECT_THAT(window, HasSubstr("caixas"));
    EXPECT_THAT(window, HasSubstr("só para a fase 1"));
    EXPECT_THAT(window, HasSubstr("quintaro-cli diagnose"));
    EXPECT_THAT(window, Not(HasSubstr("--tls")));
    const auto terminal = ExplainFailure(error, {quintaro::FrontEnd::Terminal, 1, "TLS 1.0, TLS 1.1"}).explanation;
    EXPECT_THAT(terminal, HasSubstr("(TLS 1.0, TLS 1.1)"));
    EXPECT_THAT(terminal, HasSubstr("--tls padrao"));
    // An empty versions text means that none was chosen, so the explanation names the TLS
    // library's defaults instead of showing empty brackets.
    const auto defaults = ExplainFailure(error, {quintaro::FrontEnd::Window, 1, ""}).explanation;
    EXPECT_THAT(defaults, HasSubstr("versões padrão da biblioteca TLS"));
    // The version choice acts on phase 1 only, so advising another choice after a failure in phase
    // 3 would change nothing. The text has to say so.
    const auto later = ExplainFailure(error, {quintaro::FrontEnd::Window, 3, "TLS 1.2"}).explanation;
    EXPECT_THAT(later, HasSubstr("todas as versões"));
    EXPECT_THAT(later, HasSubstr("não mudam as fases 2 a 4"));
}

// The loop relies on the enumerators running from 0 without gaps and on Other being the last; a
// class added after Other would go unchecked. The set drops duplicates, so two classes with the
// same name leave it one short of the expected size.
TEST(FailureExplanation, EveryClassHasItsOwnName)
{
    std::set<std::string> names;
    for (int k = 0; k <= static_cast<int>(FailureClass::Other); ++k)
        names.insert(std::string(quintaro::FailureId(static_cast<FailureClass>(k))));
    EXPECT_EQ(names.size(), static_cast<std::size_t>(FailureClass::Other) + 1);
}

// The command an open authorization's explanation suggests is pasted into a
// shell as it is: it names the pharmacy the sale is on, and a record's path
// reads back whole whatever characters the folder's name has.
TEST(FailureExplanation, TheSuggestedReversalCommandPastesIntoAShell)
{
    // The reversal command is built from these fields: the number, the barcode and the CNPJ become
    // its arguments, and the Production environment adds --producao.
    quintaro::OpenAuthorization open;
    open.authorization = "123456";
    open.cnpj = "12345678000195";
    open.barcode = "7896004712345";
    open.environment = quintaro::Environment::Production;

    // An empty record path means there is no record to read from, so the command must carry the
    // number, the barcode and the CNPJ itself.
    const std::string byNumber = quintaro::ExplainUnreversed(open, quintaro::FrontEnd::Terminal, "");
    EXPECT_THAT(byNumber, HasSubstr("\"quintaro-cli estornar --autorizacao 123456 --codigo-barras 7896004712345 "
                                    "--cnpj 12345678000195 --producao\""));

    // With a record, its path replaces the three numbers. Single quotes keep $HOME from being
    // expanded, but a quote inside the path would end them: the ' in d'água is therefore written
    // as '\'', which closes the quotes, adds an escaped quote and opens them again.
    const std::string byRecord =
        quintaro::ExplainUnreversed(open, quintaro::FrontEnd::Window, "/home/ana/d'água $HOME/teste.txt");
    // The window also offers its own button, named with the authorization number, next to the
    // command.
    EXPECT_THAT(byRecord, HasSubstr("clique em \"Estornar a autorização 123456\""));
    EXPECT_THAT(byRecord,
                HasSubstr("\"quintaro-cli estornar --registro '/home/ana/d'\\''água $HOME/teste.txt' --producao\""));
}

} // namespace

namespace {

// What a Windows station tool still needs is named with the commands that
// install it, for the kind of program it is; the tool's standard error
// comes with the explanation.
TEST(FailureExplanation, AWindowsToolThatCannotRunNamesWhatToInstall)
{
    using quintaro::ProgramKind;
    using quintaro::StationToolProblem;
    // The quotation marks are part of the text searched for, so this matches the whole command and
    // not the start of a longer one. It is not found inside the 32-bit commands below, which lets
    // one case require those and forbid this.
    const std::string installWine = "\"apt install wine wine64\"";
    const std::string install32 = "\"dpkg --add-architecture i386\", \"apt update\" e \"apt install wine32:i386\"";
    // The advice depends on the problem, the program's width and whether Wine was found. A 32-bit
    // program without Wine needs both sets of commands; with Wine present it needs only the i386
    // ones. A 64-bit program must never be told to add i386. A damaged file is to be copied again,
    // and installing packages would not help, hence no "apt" in its text.
    const struct {
        const char* what;
        StationToolProblem problem;
        ProgramKind kind;
        bool wineFound;
        std::vector<std::string> says;
        std::vector<std::string> saysNot;
    } cases[] = {
        {"64 bits, no Wine", StationToolProblem::WineMissing, ProgramKind::Windows64, false,
         {"programa do Windows de 64 bits", "O Wine não foi encontrado", installWine}, {"i386"}},
        {"64 bits, no 64-bit part", StationToolProblem::WineMissing, ProgramKind::Windows64, true,
         {"A parte de 64 bits do Wine não está instalada", installWine}, {"i386"}},
        {"32 bits, no Wine", StationToolProblem::WineMissing, ProgramKind::Windows32, false,
         {"programa do Windows de 32 bits", installWine, install32}, {}},
        {"32 bits, no 32-bit part", StationToolProblem::WineMissing, ProgramKind::Windows32, true,
         {"A parte de 32 bits do Wine", install32}, {installWine}},
        {"cut short", StationToolProblem::DamagedProgram, ProgramKind::WindowsDamaged, false,
         {"programa do Windows danificado ou incompleto", "Copie de novo"}, {"apt"}},
        {"a prefix that cannot be made", StationToolProblem::WinePrefixFailed, ProgramKind::Windows64, true,
         {"/home/u/.local/share/quintaro/wine", "\"ls -ld /home/u/.local/share/quintaro/wine\"",
          "\"rm -r /home/u/.local/share/quintaro/wine\""},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The facts are filled in alike for each case apart from the three that vary, so the tool
        // path and the prefix are there even where the advice does not use them.
        quintaro::StationToolFacts facts;
        facts.problem = c.problem;
        facts.programKind = c.kind;
        facts.wineFound = c.wineFound;
        facts.toolPath = "/home/u/.config/quintaro/gbasmsb.exe";
        facts.winePrefix = "/home/u/.local/share/quintaro/wine";
        facts.errorOutput = "wine: something went wrong\n";
        const auto why = ExplainFailure(std::make_exception_ptr(quintaro::StationToolError(facts, "x")));
        EXPECT_EQ(why.kind, FailureClass::StationTool);
        for (const std::string& text : c.says) EXPECT_THAT(why.explanation, HasSubstr(text));
        for (const std::string& text : c.saysNot) EXPECT_THAT(why.explanation, Not(HasSubstr(text)));
        // Whatever stopped the tool, the operator must learn that nothing reached the service.
        EXPECT_THAT(why.explanation, HasSubstr("nada é enviado ao serviço"));
        // The tool's standard error is handed on unchanged, final line break included, in a field
        // of its own.
        EXPECT_EQ(why.toolErrorOutput, "wine: something went wrong\n");
    }
}

// A tool not found is to be copied where this user may write without root:
// the settings' folder, never an installed copy's /usr/bin/.
TEST(FailureExplanation, AToolNotFoundIsToBeCopiedWhereNoRootIsNeeded)
{
    // The expected text runs from "para" to the comma, so it matches the whole folder and not just
    // the beginning of a deeper one. In the portable case the program and the settings share a
    // folder, and that folder is the right answer; in the other two they differ, and only the
    // settings' folder may be named.
    const struct {
        const char* what;
        std::string programFolder;
        std::string settingsPath;
        std::string copyTo;
        std::string notNamed;
    } cases[] = {
        {"installed", "/usr/bin/", "/home/u/.config/quintaro/Quintaro.ini", "para /home/u/.config/quintaro/,",
         "/usr/bin"},
        {"portable", "/media/pendrive/quintaro/", "/media/pendrive/quintaro/Quintaro.ini",
         "para /media/pendrive/quintaro/,", "/home/u"},
        {"a build run in place", "/home/u/src/build/window/", "/home/u/.config/quintaro/Quintaro.ini",
         "para /home/u/.config/quintaro/,", "/src/build"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        quintaro::StationToolFacts facts;
        facts.problem = quintaro::StationToolProblem::NotFound;
        // The folders come from the same function the expectation is about, given the program's
        // folder and the settings file's path, so the choice of folder is checked together with
        // the wording.
        facts.folders = quintaro::StationToolFolders(c.programFolder, c.settingsPath);
        const auto why = ExplainFailure(std::make_exception_ptr(quintaro::StationToolError(facts, "x")));
        EXPECT_EQ(why.kind, FailureClass::StationTool);
        EXPECT_THAT(why.explanation, HasSubstr("copie-a, sem sudo, " + c.copyTo));
        EXPECT_THAT(why.explanation, Not(HasSubstr(c.notNamed)));
    }
}

} // namespace
