// The envelope around a reply: its structure, headers that must be
// understood, faults, bodies that are not XML, and the refusal of DOCTYPEs.
#include <gtest/gtest.h>

#include <string>

#include "tests/authorizer/reply_test_support.h"

namespace {

using namespace authorizer;
using replytest::Body;
using replytest::Envelope;
using replytest::Read;
using replytest::ReadFailure;
using replytest::Reply;
using replytest::ReplyFile;

class ReplyEnvelope : public ::testing::Test {};

// A response element around one return element, the shape that gives a result. It does not declare
// the ns1 prefix itself, so it has to stand inside an envelope that does.
const std::string kRecord = "<ns1:opResponse><return><noPessoa>ANA</noPessoa></return></ns1:opResponse>";

// One reply that must be refused, with the type and the exact message of the exception expected
// from it.
struct ErrorCase {
    const char* label;
    std::string body;
    // A type_info lives as long as the program, so the tables can keep a bare pointer to it.
    const std::type_info* type;
    std::string message;
};

// Reads each body as an AutorizacaoDTO and compares the failure it ends in. The checks are
// non-fatal, so one wrong case does not hide those after it, and the label says which one it was.
void ExpectFailures(const std::vector<ErrorCase>& cases)
{
    for (const ErrorCase& c : cases) {
        const auto failure = ReadFailure<AutorizacaoDTO>(c.body);
        EXPECT_EQ(failure.type, c.type) << c.label << ": " << failure.message;
        EXPECT_EQ(failure.message, c.message) << c.label;
    }
}

// Two kinds of refusal meet here. A wrong document element is reported as namespace:name, so an
// element in no namespace shows as ":Envelope" or ":html", and the prefix plays no part:
// e:Envelope bound to urn:x is reported as "urn:x:Envelope". A proper Envelope with repeated
// parts, or with nothing in it, gets the short message. An Envelope that holds a single blank is
// not refused: BodiesWithoutAResult expects it to read as no result.
TEST_F(ReplyEnvelope, MalformedEnvelopes)
{
    const auto* convert = &typeid(soap::SoapConvertError);
    ExpectFailures({
        {"two Bodies", Envelope(Body(kRecord) + Body(kRecord)), convert, "Invalid SOAP response"},
        {"two Headers", Envelope("<soapenv:Header/><soapenv:Header/>" + Body(kRecord)), convert,
         "Invalid SOAP response"},
        {"a second Header after the Body", Envelope("<soapenv:Header/>" + Body(kRecord) + "<soapenv:Header/>"),
         convert, "Invalid SOAP response"},
        {"Envelope without children", Envelope(""), convert, "Invalid SOAP response"},
        {"document element not an Envelope", "<Envelope><Body/></Envelope>", convert,
         "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, :Envelope found"},
        {"Envelope in another namespace", R"(<e:Envelope xmlns:e="urn:x"><e:Body/></e:Envelope>)", convert,
         "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, urn:x:Envelope found"},
        {"an HTML page", "<html><body>Service unavailable</body></html>", convert,
         "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, :html found"},
    });
}

TEST_F(ReplyEnvelope, BodiesThatAreNotWellFormedXml)
{
    // The parse messages are libxml2's own wording, so a different version of the library may call
    // for new ones. The UTF-7 case is of another kind: the text is refused for its declared
    // encoding, with a SoapConvertError.
    const auto* parse = &typeid(soap::XmlParseError);
    // libxml2 reports a failed conversion from the declared encoding outside
    // the parse: it used to print it and leave a misleading "Premature end".
    testing::internal::CaptureStderr();
    // The windows-1252 case uses four bytes that have no character in that encoding, 0x81, 0x8D,
    // 0x8F and 0x90, so the conversion fails and the message lists them.
    ExpectFailures({
        {"mismatched tags", Envelope("<soapenv:Body></soapenv:Bdy>"), parse,
         "Opening and ending tag mismatch: Body line 1 and Bdy"},
        {"cut short",
         R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" xmlns:ns1="urn:s">)" +
             Body(kRecord),
         parse, "Premature end of data in tag Envelope line 1"},
        {"plain text", "Service Unavailable", parse, "Start tag expected, '<' not found"},
        {"undeclared prefix", "<x:Envelope/>", parse, "Namespace prefix x on Envelope is not defined"},
        {"undefined entity", Envelope(Body("&nbsp;")), parse, "Entity 'nbsp' not defined"},
        {"unknown encoding", R"(<?xml version="1.0" encoding="x-unknown"?><a/>)", parse,
         "Unsupported encoding x-unknown"},
        {"bytes not in the declared encoding", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>a\x81\x8D\x8F\x90o</a>",
         parse, "input conversion failed due to input error, bytes 0x81 0x8D 0x8F 0x90"},
        {"an encoding whose bytes could hide markup", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><a>a</a>",
         &typeid(soap::SoapConvertError),
         "Invalid SOAP response: the message's encoding UTF-7 is not one this program reads"},
    });
    // Ends the capture started above. It is reached even after a wrong case, because
    // ExpectFailures makes no fatal checks.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ReplyEnvelope, DoctypeIsRefused)
{
    const std::string refused =
        "Invalid SOAP response: a SOAP message must not contain a document type declaration (DOCTYPE)";
    const auto* convert = &typeid(soap::SoapConvertError);
    const std::string envelope = Envelope(Body(kRecord));
    // Each level repeats the one before ten times: b is 10 times "ha", c 100 times and d 1000
    // times, so a single reference to d would grow to 2000 characters, and each further level
    // would multiply that by ten.
    const std::string laughs = R"(<!DOCTYPE soapenv:Envelope [
        <!ENTITY a "ha">
        <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
        <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
        <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
      ]>)";
    const std::string withLaughs =
        laughs + Envelope(Body("<ns1:opResponse><return><noPessoa>&d;</noPessoa></return></ns1:opResponse>"));
    // The entity names a local file. The exact message matters here: it shows neither the file's
    // content nor a failed attempt to load it.
    const std::string external = R"(<!DOCTYPE soapenv:Envelope [<!ENTITY secret SYSTEM "file:///etc/passwd">]>)" +
                                 Envelope(Body("<r><return><noPessoa>&secret;</noPessoa></return></r>"));
    // One message serves the four cases. The bare DOCTYPE declares nothing and is refused all the
    // same, so the rule is about the declaration being there, not about what it contains.
    ExpectFailures({
        {"internal entities", withLaughs, convert, refused},
        {"external entity", external, convert, refused},
        {"external subset", R"(<!DOCTYPE soapenv:Envelope SYSTEM "http://127.0.0.1:9/soap.dtd">)" + envelope,
         convert, refused},
        {"bare DOCTYPE", "<!DOCTYPE soapenv:Envelope>" + envelope, convert, refused},
    });
}

// These replies are well formed and carry no fault, yet hold no single result, so the read gives
// an empty optional instead of throwing. A response element with two children counts as having no
// result even though its first child is a readable record.
TEST_F(ReplyEnvelope, BodiesWithoutAResult)
{
    const struct {
        const char* label;
        std::string body;
    } cases[] = {
        {"empty Body", Envelope(Body(""))},
        {"Body with text only", Envelope(Body("  \n "))},
        {"no Body at all", Envelope("<soapenv:Header/>")},
        {"Envelope with whitespace only", Envelope(" ")},
        {"response element without children", Envelope(Body("<ns1:opResponse/>"))},
        {"response element with text only", Envelope(Body("<ns1:opResponse>x</ns1:opResponse>"))},
        {"response element with two children",
         Envelope(Body("<ns1:opResponse><return><noPessoa>A</noPessoa></return><other/></ns1:opResponse>"))},
    };
    for (const auto& c : cases) {
        std::optional<AutorizacaoDTO> reply;
        // Both checks are needed: had the read thrown, reply would still be empty and the next
        // line would pass.
        EXPECT_NO_THROW(reply = Read<AutorizacaoDTO>(c.body)) << c.label;
        EXPECT_FALSE(reply) << c.label;
    }
}

TEST_F(ReplyEnvelope, ElementsOtherThanHeaderAndBodyAreIgnored)
{
    // The unknown elements stand before and after the Body, so neither position may disturb the
    // read.
    const auto reply = Read<AutorizacaoDTO>(Envelope("<soapenv:Trailer/>" + Body(kRecord) + "<x/>"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->noPessoa, "ANA");
}

TEST_F(ReplyEnvelope, HeaderEntriesThatMustBeUnderstood)
{
    // Puts one header entry with the given attribute before a Body that reads well on its own, so
    // the attribute alone decides the outcome.
    const auto header = [](const std::string& attribute) {
        return Envelope("<soapenv:Header><t:Session xmlns:t=\"urn:t\" " + attribute +
                        ">42</t:Session></soapenv:Header>" + Body(kRecord));
    };
    // The digit 1 and the word true in these spellings count as set. The fault names the entry by
    // its local name, Session, without the t prefix.
    for (const char* value : {"1", "true", "TRUE", "True"}) {
        try {
            Read<AutorizacaoDTO>(header("soapenv:mustUnderstand=\"" + std::string(value) + "\""));
            // Reached when the read returns normally; it is non-fatal, so the other values are
            // still tried.
            ADD_FAILURE() << value << " was not refused";
        } catch (const soap::ServiceFault& e) {
            EXPECT_STREQ(e.what(), "Soap header Session with attribute 'mustUnderstand' set to true was not handled")
                << value;
            EXPECT_EQ(e.FaultCode(), "MustUnderstand") << value;
        }
    }
    // In these cases the entry is passed over and the record read: an explicit no, a word such as
    // "yes" that is not a true value, another attribute, or none.
    for (const char* attribute : {"soapenv:mustUnderstand=\"0\"", "soapenv:mustUnderstand=\"false\"",
                                  "soapenv:mustUnderstand=\"yes\"", "soapenv:actor=\"next\"", ""}) {
        const auto reply = Read<AutorizacaoDTO>(header(attribute));
        ASSERT_TRUE(reply) << attribute;
        EXPECT_EQ(reply->noPessoa, "ANA") << attribute;
    }
}

TEST_F(ReplyEnvelope, FaultFromTheService)
{
    try {
        Read<AutorizacaoDTO>(ReplyFile("fault.xml"));
        FAIL() << "no fault";
    } catch (const soap::ServiceFault& e) {
        EXPECT_STREQ(e.what(),
                     "br.gov.saude.autorizador.AutorizadorException: Usuário ou senha da farmácia inválidos");
        // The code keeps its prefix and its dotted suffix, so a caller that compares it has to
        // expect both.
        EXPECT_EQ(e.FaultCode(), "soapenv:Server.userException");
    }
}

// The message is the fault string if that has text, otherwise the detail element, otherwise the
// whole Fault. The two fallbacks give the element's markup, tags included and without an added
// namespace declaration. A missing faultcode gives an empty code, not an error.
TEST_F(ReplyEnvelope, FaultMessageFallsBackToDetailThenToTheWholeFault)
{
    // The last row shows how a fault's children are matched: letter case is ignored and the last
    // match wins, so "first" then "second" gives "second", and A then B gives B. The properties of
    // a record follow the opposite rule, exact case and first match.
    const struct {
        const char* label;
        const char* fault;
        const char* message;
        const char* code;
    } cases[] = {
        {"fault string", "<faultcode>Client</faultcode><faultstring>Recusado</faultstring>", "Recusado", "Client"},
        {"empty fault string",
         "<faultcode>Server</faultcode><faultstring/><detail><erro>CNPJ não credenciado</erro></detail>",
         "<detail><erro>CNPJ não credenciado</erro></detail>", "Server"},
        {"no fault string", "<detail>sem texto</detail>", "<detail>sem texto</detail>", ""},
        {"neither", "<faultcode>Server</faultcode>",
         "<soapenv:Fault><faultcode>Server</faultcode></soapenv:Fault>", "Server"},
        {"names in any letter case, the later one counts",
         "<FaultCode>A</FaultCode><FAULTSTRING>first</FAULTSTRING><faultString>second</faultString>"
         "<faultcode>B</faultcode>",
         "second", "B"},
    };
    for (const auto& c : cases) {
        try {
            Read<AutorizacaoDTO>(Envelope(Body("<soapenv:Fault>" + std::string(c.fault) + "</soapenv:Fault>")));
            ADD_FAILURE() << c.label << ": no fault";
        } catch (const soap::ServiceFault& e) {
            EXPECT_STREQ(e.what(), c.message) << c.label;
            EXPECT_EQ(e.FaultCode(), c.code) << c.label;
        }
    }
}

TEST_F(ReplyEnvelope, OnlyAnElementNamedFaultIsAFault)
{
    // The name is compared with its letter case; "fault" is a response element.
    const auto reply = Read<AutorizacaoDTO>(Envelope(Body("<fault><return><noPessoa>A</noPessoa></return></fault>")));
    // Taken as an ordinary response element, fault has one child, and that child is the result.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->noPessoa, "A");
}

} // namespace
