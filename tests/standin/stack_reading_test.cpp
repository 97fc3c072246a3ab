// The program's own pre-authorization changed the ways hand-written SOAP
// goes wrong, sent to the contract's handler: each gets what the service's
// own SOAP stack (Apache Axis 1) answers it, found by sending the same
// change to that stack, and under --tolerante what the lenient reading does.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/standin/contract_calls.h"

namespace {

using namespace standintest;

// A plain text substitution on the serialized request. Changed() applies it to each place where
// the text occurs, so "from" must be long enough to match only what the case means to alter.
struct Change {
    std::string from;
    std::string to;
};

// What an answer was: the code a reply carried, or "fault" with its code
// and text.
struct Outcome {
    // Taken from the handler's summary and not from the reply. For a fault it is the word "fault",
    // and the two fields below then hold what the reply said; otherwise they stay empty.
    std::string result;
    std::string faultCode;
    std::string faultString;
};

// Runs one body through the handler and reads the reply with soap::ReadReply, which throws
// ServiceFault when the reply is a fault. It also checks that the HTTP status agrees: 200 for a
// reply that reads as an authorization, 500 for a fault.
Outcome Answered(standin::CallHandler& handler, const std::string& body)
{
    const standin::HandledCall handled = handler.Handle(body);
    Outcome outcome{handled.summary.result, {}, {}};
    try {
        soap::ReadReply<AutorizacaoDTO>(handled.answer.body);
        EXPECT_EQ(handled.answer.status, 200) << handled.answer.body;
    } catch (const soap::ServiceFault& fault) {
        EXPECT_EQ(handled.answer.status, 500) << handled.answer.body;
        outcome.faultCode = fault.FaultCode();
        outcome.faultString = fault.what();
    }
    return outcome;
}

// Takes the body by value and applies the changes in order, each to the result of the one before.
// A later change can therefore match text that an earlier one put in.
std::string Changed(std::string body, const std::vector<Change>& changes)
{
    for (const Change& change : changes) {
        const std::size_t first = body.find(change.from);
        // A change that matches nothing would leave the request as it was, and the case would test
        // something else unnoticed. The loop below then does not run.
        EXPECT_NE(first, std::string::npos) << change.from;
        // The search resumes after the inserted text. Several changes insert text that contains
        // what they look for, such as kCrm followed by an unknown element; searching from the same
        // place would find it again without end.
        for (std::size_t at = first; at != std::string::npos; at = body.find(change.from, at + change.to.size()))
            body.replace(at, change.from.size(), change.to);
    }
    return body;
}

// This and kPrice must match the serialized request character for character, values included. If
// PreAuthorization() or the writer changes, Changed() reports the text as not found.
constexpr char kCrm[] = R"(<nuCrm xsi:type="xsd:string">12349</nuCrm>)";
constexpr char kPrice[] = R"(<vlPrecoVenda xsi:type="xsd:double">0.99</vlPrecoVenda>)";
constexpr char kUserFault[] = "soapenv:Server.userException";
constexpr char kGranted[] = "00S";

// Leaves both fault fields empty, so comparing them also shows that no fault came back.
Outcome Replied(std::string code) { return {std::move(code), {}, {}}; }
Outcome Fault(std::string code, std::string text) { return {"fault", std::move(code), std::move(text)}; }

// Keeps the element and its xsd:double type and alters only the text, so the case is about how the
// number is read: "0,99" goes in where 0.99 stood.
Change PriceText(std::string text) { return {kPrice, "<vlPrecoVenda xsi:type=\"xsd:double\">" + text + "</vlPrecoVenda>"}; }

TEST(StackReading, EachChangeOfTheProgramsRequestGetsTheServiceStacksOutcome)
{
    // Serialized once, with the trial credentials, and every case changes a copy of it. The first
    // case changes nothing and shows that the request itself is granted, so another outcome in a
    // later case comes from its change.
    const std::string own =
        soap::WriteRequest("executarSolicitacao", ServiceNamespace, PreAuthorization(), TrialCredentials()).wire;
    // The common start of the messages for unknown elements; each case adds the record's class and
    // the element's name.
    const std::string invalidElement = "org.xml.sax.SAXException: Invalid element in org.datasus.service.";
    const std::string typeMismatch = "java.lang.IllegalArgumentException: argument type mismatch";
    // Each row gives the changes and what both readings must answer. For the repeated nuCrm the
    // strict reading takes the last value, "x", and answers 22S, while the lenient one still
    // grants. Swapping the accessors takes several steps: in0 becomes a placeholder, the
    // placeholder is removed, and in0 is put back after in1. The step that replaces in1 with
    // itself only checks that it is there.
    const struct {
        const char* name;
        std::vector<Change> changes;
        // Compared in full: result, fault code and fault text. An expected message must therefore
        // match exactly, including the class names.
        Outcome strict;
        std::string tolerant; // the result the lenient reading gives
    } cases[] = {
        {"the program's own request", {}, Replied(kGranted), kGranted},
        // Elements by exact name; one no field is named by is a fault.
        {"an element in another letter case",
         {{kCrm, R"(<NuCrm xsi:type="xsd:string">12349</NuCrm>)"}},
         Fault(kUserFault, invalidElement + "SolicitacaoDTO - NuCrm"),
         "22S"},
        {"an element the record lacks",
         {{kCrm, std::string(kCrm) + "<campoDesconhecido xsi:type=\"xsd:string\">x</campoDesconhecido>"}},
         Fault(kUserFault, invalidElement + "SolicitacaoDTO - campoDesconhecido"),
         kGranted},
        {"an element a medicine line lacks",
         {{kPrice, std::string(kPrice) + "<desconto>0</desconto>"}},
         Fault(kUserFault, invalidElement + "MedicamentoDTO - desconto"),
         kGranted},
        {"an element the credentials lack",
         {{"<usuarioVendedor", "<perfil>x</perfil><usuarioVendedor"}},
         Fault(kUserFault, invalidElement + "UsuarioFarmaciaDTO - perfil"),
         kGranted},
        // A value's xsi:type is honoured: of another kind, a fault.
        {"xsd:string on a double",
         {{R"(<vlPrecoVenda xsi:type="xsd:double">)", R"(<vlPrecoVenda xsi:type="xsd:string">)"}},
         Fault(kUserFault, typeMismatch),
         kGranted},
        {"xsd:double on a text",
         {{R"(<nuCrm xsi:type="xsd:string">)", R"(<nuCrm xsi:type="xsd:double">)"}},
         Fault(kUserFault, typeMismatch),
         kGranted},
        {"xsd:string on a date-time",
         {{R"(<dtEmissaoReceita xsi:type="xsd:dateTime">)", R"(<dtEmissaoReceita xsi:type="xsd:string">)"}},
         Fault(kUserFault, typeMismatch),
         kGranted},
        {"xsd:int on a double, a number for a number", {{kPrice, R"(<vlPrecoVenda xsi:type="xsd:int">2</vlPrecoVenda>)"}},
         Replied(kGranted), kGranted},
        {"UsuarioDTO where UsuarioFarmaciaDTO goes",
         {{R"(xsi:type="NS1:UsuarioFarmaciaDTO")", R"(xsi:type="NS1:UsuarioDTO")"}},
         Fault(kUserFault,
          "org.xml.sax.SAXException: Bad types (class org.datasus.service.UsuarioDTO -> class "
          "org.datasus.service.UsuarioFarmaciaDTO)"),
         kGranted},
        {"a type the service does not describe",
         {{R"(xsi:type="NS1:SolicitacaoDTO")", R"(xsi:type="NS1:Desconhecido")"}}, Replied(kGranted), kGranted},
        {"an element inside a text",
         {{kCrm, R"(<nuCrm xsi:type="xsd:string"><b>12349</b></nuCrm>)"}},
         Fault(kUserFault,
          "org.xml.sax.SAXException: SimpleDeserializer encountered a child element, which is NOT expected, in "
          "something it was trying to deserialize."),
         kGranted},
        // Numbers and dates as Java reads them.
        {"an empty double", {PriceText("")},
         Fault(kUserFault,
          "java.lang.NullPointerException: Cannot invoke \"Object.getClass()\" because \"value\" is null"),
         "fault"},
        {"a decimal comma", {PriceText("0,99")},
         Fault(kUserFault, "java.lang.NumberFormatException: For input string in vlPrecoVenda"), "fault"},
        // The stack would quote the text; a password may be what was sent.
        {"a password in a number field", {PriceText("S3nh@-Secreta")},
         Fault(kUserFault, "java.lang.NumberFormatException: For input string in vlPrecoVenda"), "fault"},
        {"a price with blanks around it", {PriceText(" 0.99 ")}, Replied(kGranted), kGranted},
        {"a price in scientific notation", {PriceText("99E-2")}, Replied(kGranted), kGranted},
        {"a nil double: 0, then the contract's price rule", {{kPrice, R"(<vlPrecoVenda xsi:nil="true"/>)"}},
         Replied("27S"), "27S"},
        {"a date that is no date-time",
         {{R"(<dtEmissaoReceita xsi:type="xsd:dateTime">)", R"(<dtEmissaoReceita xsi:type="xsd:dateTime">x)"}},
         Fault(kUserFault, "java.lang.NumberFormatException: Invalid date/time"),
         "fault"},
        // Where the stack is lenient.
        {"the operation's first letter in upper case",
         {{"NS1:executarSolicitacao", "NS1:ExecutarSolicitacao"}}, Replied(kGranted), "fault"},
        {"the operation in another namespace",
         {{"<NS1:executarSolicitacao>", R"(<x:executarSolicitacao xmlns:x="urn:outro">)"},
          {"</NS1:executarSolicitacao>", "</x:executarSolicitacao>"}},
         Replied(kGranted),
         "fault"},
        {"an operation the service lacks", {{"NS1:executarSolicitacao", "NS1:EXECUTARSOLICITACAO"}},
         Fault("soapenv:Client", "No such operation 'EXECUTARSOLICITACAO'"), "fault"},
        {"accessors named arg0 and arg1", {{"<in0 ", "<arg0 "}, {"<in1 ", "<arg1 "}}, Replied(kGranted), "fault"},
        {"accessors in the other order",
         {{R"(<in0 href="#1"/>)", "<in9/>"}, {R"(<in1 href="#4"/>)", R"(<in1 href="#4"/>)"}, {"<in9/>", ""},
          {R"(<in1 href="#4"/>)", R"(<in1 href="#4"/><in0 href="#1"/>)"}},
         Replied(kGranted),
         kGranted},
        {"a third accessor", {{R"(<in1 href="#4"/>)", R"(<in1 href="#4"/><in2 xsi:type="xsd:string">x</in2>)"}},
         Fault(kUserFault, "No such operation 'executarSolicitacao'"), kGranted},
        {"a wrong count in the array's type", {{"NS1:MedicamentoDTO[1]", "NS1:MedicamentoDTO[5]"}}, Replied(kGranted),
         kGranted},
        {"a missing element: empty, then the contract's rule", {{kCrm, ""}}, Replied("22S"), "22S"},
        {"a repeated element: the last one counts",
         {{kCrm, std::string(kCrm) + R"(<nuCrm xsi:type="xsd:string">x</nuCrm>)"}},
         Replied("22S"),
         kGranted},
        {"an href to no id: the record holding it is nil", {{R"(<item href="#2"/>)", R"(<item href="#99"/>)"}},
         Fault("soapenv:Client", "Requisição inválida: Falta o registro in0 (SolicitacaoDTO)"), "25S"},
        {"no xsi:type on any value", {{R"( xsi:type="xsd:string")", ""}, {R"( xsi:type="xsd:double")", ""}},
         Replied(kGranted), kGranted},
    };
    standin::ContractSettings tolerant = TrialSettings();
    // The two handlers differ in this setting alone, so a different outcome for the same body
    // comes from the reading.
    tolerant.reading = Strictness::Lenient;
    for (const auto& c : cases) {
        const std::string body = Changed(own, c.changes);
        // A new handler for each case and each reading, so that no state held in a handler passes
        // from one case to the next.
        const auto strictHandler = standin::MakeContractHandler(TrialSettings());
        const Outcome strict = Answered(*strictHandler, body);
        // Expectations do not stop the loop, so one run reports every case that differs; the
        // case's name in the message tells which. The fault text is added for when a grant was
        // expected.
        EXPECT_EQ(strict.result, c.strict.result) << c.name << ": " << strict.faultString;
        EXPECT_EQ(strict.faultCode, c.strict.faultCode) << c.name;
        EXPECT_EQ(strict.faultString, c.strict.faultString) << c.name;

        const auto lenientHandler = standin::MakeContractHandler(tolerant);
        // Only the result is compared here: the table holds no fault code or text for the lenient
        // reading.
        EXPECT_EQ(Answered(*lenientHandler, body).result, c.tolerant) << c.name << " (--tolerante)";
    }
}

} // namespace
