/*
 * Checks the bytes of written SOAP requests: how records are numbered, how absent values, arrays,
 * numbers, dates and texts appear, and which texts are refused. The tests build a record, pass it
 * with the fixture's credentials through Write, and compare the result with a golden file or look
 * for a fragment in it. Numbering runs through many of them: the href of in1 shows how many
 * numbers were used up before the credentials. Escaped texts are also parsed back with libxml2,
 * and the password test compares the wire bytes with the recorded copy.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "authorizer/endpoints.h"
#include "authorizer/records.h"
#include "soap/errors.h"
#include "soap/message_writer.h"
#include "tests/support/golden_requests.h"
#include "tests/support/sample_records.h"
#include "tests/support/soap_request_decoder.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace authorizer;
using namespace std::chrono;
using ::testing::HasSubstr;

using testsupport::GoldenRequest;

// The wire bytes of a request; a null record is written as nil.
template <class In0>
std::string Write(std::string_view operation, const In0* in0, const UsuarioFarmaciaDTO* in1)
{
    // Table and pointer travel together, so that a null record can still be named and written as
    // nil. Only the wire bytes are returned; the test of the masked copy calls WriteRequest
    // itself.
    return soap::WriteRequest(operation, ServiceNamespace,
                              {{"in0", In0::Table(), in0}, {"in1", UsuarioFarmaciaDTO::Table(), in1}})
        .wire;
}

using testsupport::SampleCredentials;
using testsupport::SampleLine;
using testsupport::SamplePreAuthorization;
using testsupport::SampleReversal;

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa". An empty text to look for would match at each position.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class RequestWriter : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a test may change these credentials
    // without affecting the others.
    UsuarioFarmaciaDTO user_ = SampleCredentials();
};

TEST_F(RequestWriter, ReversalIsTheWorkedExample)
{
    const auto reversal = SampleReversal();
    const std::string expected = GoldenRequest("executarEstorno.xml");
    EXPECT_EQ(Write("executarEstorno", &reversal, &user_), expected);
    // Nothing carries over between requests: the ids start again at 1.
    EXPECT_EQ(Write("executarEstorno", &reversal, &user_), expected);
}

TEST_F(RequestWriter, PreAuthorizationDateTakesANumberWithoutShowingIt)
{
    testsupport::ScopedLocale comma("pt_BR.UTF-8");
    ASSERT_TRUE(comma.available());
    // The zone is set before LocalMidnight is called and stays set while the request is written,
    // as the golden file holds one fixed offset.
    testsupport::ScopedTimeZone brasilia("America/Sao_Paulo");
    const auto request = SamplePreAuthorization(testsupport::LocalMidnight(2024y / May / 6));
    EXPECT_EQ(Write("executarSolicitacao", &request, &user_), GoldenRequest("executarSolicitacao.xml"));
}

TEST_F(RequestWriter, ConfirmationWithoutArrayGivesCredentialsId2)
{
    // The confirmation itself is number 1 and its text fields take no number, so the credentials
    // come next as number 2.
    ConfirmacaoDTO confirmation;
    confirmation.coSolicitacaoFarmacia = "4321";
    confirmation.nuAutorizacao = "2024000123456";
    confirmation.nuCupomFiscal = "77";
    EXPECT_EQ(Write("confirmarAutorizacao", &confirmation, &user_), GoldenRequest("confirmarAutorizacao.xml"));
}

TEST_F(RequestWriter, AbsentDateIsNilAndTakesNoNumber)
{
    const auto request = SamplePreAuthorization(std::nullopt);
    const std::string xml = Write("executarSolicitacao", &request, &user_);
    // The nil element carries no xsi:type, and it keeps its place between its neighbours instead
    // of being left out.
    EXPECT_THAT(xml, HasSubstr("</dnaEstacao><dtEmissaoReceita xsi:nil=\"true\"/><nuCnpj "));
    EXPECT_THAT(xml, HasSubstr("<in1 href=\"#3\"/>"));
    EXPECT_THAT(xml, HasSubstr("<NS1:UsuarioFarmaciaDTO id=\"3\" xsi:type=\"NS1:UsuarioFarmaciaDTO\">"));
}

TEST_F(RequestWriter, EachPresentDateAdvancesTheCounter)
{
    struct Case {
        bool end, start;
        const char* in1;
    };
    // The search record is number 1 and each date that is present takes the next one. With both
    // dates they use 2 and 3, so the credentials are #4; with one date they are #3, with none #2.
    const Case cases[] = {{true, true, "#4"}, {false, true, "#3"}, {true, false, "#3"}, {false, false, "#2"}};
    testsupport::ScopedTimeZone utc("UTC");
    for (const Case& c : cases) {
        PesquisaDTO search;
        if (c.end) search.dataFim = testsupport::LocalMidnight(2024y / May / 31);
        if (c.start) search.dataInicio = testsupport::LocalMidnight(2024y / May / 1);
        const std::string xml = Write("pesquisarAutorizacoes", &search, &user_);
        EXPECT_THAT(xml, HasSubstr(std::string("<in1 href=\"") + c.in1 + "\"/>")) << c.end << c.start;
        // The other fields left unset in the search must not be written as nil, so the count
        // equals the number of absent dates: 0, 1 or 2.
        EXPECT_EQ(Count(xml, "xsi:nil=\"true\""), (c.end ? 0u : 1u) + (c.start ? 0u : 1u));
    }
}

TEST_F(RequestWriter, ArrayCountsItsEntries)
{
    struct Case {
        const char* name;
        int lines; // -1: one null slot
        const char* array;
        const char* in1;
    };
    // A null slot counts in the array's length but takes no number, so the credentials stay at #2
    // as with an empty array. Two lines take 2 and 3 and push the credentials to #4, even though
    // their contents are equal: equal records are not merged.
    const Case cases[] = {
        {"empty", 0,
         R"(<arrMedicamentoDTO xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS1:MedicamentoDTO[0]"/>)", "#2"},
        {"null slot", -1,
         R"(<arrMedicamentoDTO xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS1:MedicamentoDTO[1]">)"
         R"(<item xsi:nil="true"/></arrMedicamentoDTO>)",
         "#2"},
        {"two lines", 2,
         R"(<arrMedicamentoDTO xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS1:MedicamentoDTO[2]">)"
         R"(<item href="#2"/><item href="#3"/></arrMedicamentoDTO>)",
         "#4"},
    };
    for (const Case& c : cases) {
        EstornoDTO reversal;
        // A default-constructed entry is the null slot; it is not a record with empty fields.
        if (c.lines < 0) reversal.arrMedicamentoDTO.emplace_back();
        for (int i = 0; i < c.lines; ++i) reversal.arrMedicamentoDTO.emplace_back(SampleLine("7899095201484"));
        const std::string xml = Write("executarEstorno", &reversal, &user_);
        EXPECT_THAT(xml, HasSubstr(c.array)) << c.name;
        EXPECT_THAT(xml, HasSubstr(std::string("<in1 href=\"") + c.in1 + "\"/>")) << c.name;
        // The leading bracket and trailing space restrict the count to start tags with attributes,
        // leaving out end tags and the type name inside arrayType.
        EXPECT_EQ(Count(xml, "<NS1:MedicamentoDTO "), static_cast<std::size_t>(c.lines < 0 ? 0 : c.lines)) << c.name;
    }
}

TEST_F(RequestWriter, AbsentRecordIsNil)
{
    // The cast gives the template its record type, which a bare nullptr could not. The nil record
    // takes no number, so the credentials become 1.
    const std::string xml = Write("executarEstorno", static_cast<const EstornoDTO*>(nullptr), &user_);
    EXPECT_THAT(xml, HasSubstr(R"(<NS1:executarEstorno><in0 xsi:nil="true"/><in1 href="#1"/></NS1:executarEstorno>)"
                               R"(<NS1:UsuarioFarmaciaDTO id="1" )"));
}

// The decimal separator of the locale never reaches the wire.
TEST_F(RequestWriter, NumbersIgnoreTheLocale)
{
    testsupport::ScopedLocale comma("pt_BR.UTF-8");
    ASSERT_TRUE(comma.available());
    struct Case {
        double value;
        const char* text;
    };
    // The large value would show grouping as well as a decimal comma, and the tiny one pins the
    // exponent form: a capital E, no plus sign or padding zeros. NaN has its own spelling in XML
    // Schema.
    const Case cases[] = {{0.99, "0.99"}, {-2.25, "-2.25"}, {1234567.5, "1234567.5"}, {0.00001, "1E-5"},
                          {std::numeric_limits<double>::quiet_NaN(), "NaN"}};
    for (const Case& c : cases) {
        auto reversal = SampleReversal();
        reversal.arrMedicamentoDTO[0]->vlPrecoVenda = c.value;
        EXPECT_THAT(Write("executarEstorno", &reversal, &user_),
                    HasSubstr(std::string("<vlPrecoVenda xsi:type=\"xsd:double\">") + c.text + "</vlPrecoVenda>"));
    }

    // Integers are checked separately, with seven digits so that grouping by the locale would
    // show.
    PesquisaDTO search;
    search.numeroPagina = -1234567;
    EXPECT_THAT(Write("pesquisarAutorizacoes", &search, &user_),
                HasSubstr(R"(<numeroPagina xsi:type="xsd:int">-1234567</numeroPagina>)"));
}

TEST_F(RequestWriter, DateCarriesTheLocalZoneInForce)
{
    testsupport::ScopedLocale comma("pt_BR.UTF-8");
    ASSERT_TRUE(comma.available());
    struct Case {
        const char* tz;
        soap::LocalDateTime local;
        const char* text;
    };
    // Taken once, before the loop sets a zone, and reused for all the cases: the value is a
    // wall-clock time without a zone, and the offset is added when the request is written.
    const auto may6 = testsupport::LocalMidnight(2024y / May / 6);
    // The clock time stays the same while the offset follows the zone, and UTC is written as Z,
    // not +00:00. Milliseconds keep three digits and a dot even under the comma locale.
    const Case cases[] = {
        {"America/Sao_Paulo", may6, "2024-05-06T00:00:00.000-03:00"},
        {"America/Sao_Paulo", may6 + 14h + 30min + 5s + 250ms, "2024-05-06T14:30:05.250-03:00"},
        {"UTC", may6, "2024-05-06T00:00:00.000Z"},
        {"Asia/Kolkata", may6, "2024-05-06T00:00:00.000+05:30"},
    };
    for (const Case& c : cases) {
        // Scoped to one pass of the loop, so the zone is restored before the next case sets its
        // own.
        testsupport::ScopedTimeZone zone(c.tz);
        const auto request = SamplePreAuthorization(c.local);
        EXPECT_THAT(Write("executarSolicitacao", &request, &user_),
                    HasSubstr(std::string("<dtEmissaoReceita xsi:type=\"xsd:dateTime\">") + c.text +
                              "</dtEmissaoReceita>"))
            << c.tz;
    }
}

struct DocFree {
    // As the deleter of the unique_ptr in ReadBack, this frees the whole tree on each way out of
    // that function, including the early return with a result.
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The text of the first element of that name, as an XML reader sees it.
std::string ReadBack(const std::string& xml, const char* element)
{
    // No encoding is passed, so the parser goes by the document itself. XML_PARSE_NONET keeps it
    // from fetching anything over the network.
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET));
    if (!doc) {
        ADD_FAILURE() << "not well-formed: " << xml;
        return {};
    }
    // A stack replaces recursion. A run of siblings is examined to its end before their children
    // are, so the order is not strictly that of the document; this matters only for a name that
    // occurs more than once. Names are compared without their prefix.
    std::vector<xmlNode*> pending{xmlDocGetRootElement(doc.get())};
    while (!pending.empty()) {
        xmlNode* node = pending.back();
        pending.pop_back();
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST element)) {
                xmlChar* text = xmlNodeGetContent(node);
                // The content is a copy allocated by libxml2, so it is copied into the string and
                // then released with xmlFree; freeing the document would not release it.
                std::string result(reinterpret_cast<const char*>(text));
                xmlFree(text);
                return result;
            }
            if (node->children) pending.push_back(node->children);
        }
    }
    ADD_FAILURE() << "no element " << element;
    return {};
}

TEST_F(RequestWriter, TextsAreEscapedAndTravelAsUtf8)
{
    // Quotes may stand as they are in element text, but the sequence ]]> may not, which is why the
    // greater-than sign has to be escaped too.
    const std::string markup = "a<b&c>d\"e'f]]>g";
    // The literal is split because a hex escape takes in all the hex digits that follow: without
    // the break, the c of "cia" would become part of \xA1.
    const std::string accented = "Farm\xC3\xA1" "cia S\xC3\xA3o Jo\xC3\xA3o";
    // Allowed though unusual: tab, CR LF, DEL, U+0085, U+FFFD, U+10FFFF.
    const std::string edges = "a\tb\r\nc\x7F" "d\xC2\x85" "e\xEF\xBF\xBD" "f\xF4\x8F\xBF\xBF";
    user_.senhaFarmacia = markup;
    user_.usuarioFarmacia = accented;
    user_.senhaVendedor = edges;
    // The texts under test are in the credentials, so a null confirmation is enough.
    const std::string xml = Write("confirmarAutorizacao", static_cast<const ConfirmacaoDTO*>(nullptr), &user_);

    EXPECT_THAT(xml, HasSubstr(">a&lt;b&amp;c&gt;d\"e'f]]&gt;g</senhaFarmacia>"));
    EXPECT_THAT(xml, HasSubstr(">" + accented + "</usuarioFarmacia>"));
    EXPECT_EQ(ReadBack(xml, "senhaFarmacia"), markup);
    EXPECT_EQ(ReadBack(xml, "usuarioFarmacia"), accented);
    // An XML parser turns a raw CR LF into a single LF, so this holds only if the carriage return
    // was written as a character reference.
    EXPECT_EQ(ReadBack(xml, "senhaVendedor"), edges);
}

// The text between an element's start tag and its end tag, replaced.
std::string WithContentOf(std::string xml, const std::string& element, const std::string& content)
{
    // If the start tag is not found, npos + 1 wraps round to 0, which the check below catches. The
    // space after the name means that the tag must have attributes.
    const std::size_t open = xml.find('>', xml.find("<" + element + " ")) + 1;
    const std::size_t close = xml.find("</" + element + ">", open);
    if (open == 0 || close == std::string::npos) return xml;  // an empty-element tag: nothing to replace
    return xml.replace(open, close - open, content);
}

TEST_F(RequestWriter, TheRecordedCopyMasksThePasswordsAndNothingElse)
{
    const struct {
        std::string pharmacy, seller;
    } cases[] = {
        {"a\"b&c", "vend\"eco&<2"},
        {"q'u>o]]>t%e+s\\l/h", "\xC3\xA7\xC3\xA3o \xC3\x91"},
        {"x", ""},
        {std::string(1024, '&'), "farm\xC3\xA1" "cia01"},  // also equal to the login
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pharmacy.substr(0, 20) + " / " + c.seller);
        user_.senhaFarmacia = c.pharmacy;
        user_.senhaVendedor = c.seller;
        user_.usuarioFarmacia = "farm\xC3\xA1" "cia01";
        const auto request = SamplePreAuthorization(std::nullopt);
        const soap::WrittenRequest written = soap::WriteRequest("executarSolicitacao", ServiceNamespace, request, user_);

        // The service reads each password exactly.
        const auto sent = testsupport::DecodeSoapRequest(written.wire);
        EXPECT_EQ(sent.in1.Text("senhaFarmacia"), c.pharmacy);
        EXPECT_EQ(sent.in1.Text("senhaVendedor"), c.seller);
        // The copy is the same bytes, but for the two passwords' texts.
        std::string expected = WithContentOf(written.wire, "senhaFarmacia", "********");
        // An empty password has no text to mask, so its element must be the same in both copies.
        if (!c.seller.empty()) expected = WithContentOf(expected, "senhaVendedor", "********");
        EXPECT_EQ(written.recorded, expected);
        EXPECT_THAT(written.recorded, HasSubstr(">farm\xC3\xA1" "cia01</usuarioFarmacia>"));
    }
}

TEST_F(RequestWriter, TextXmlCannotCarryIsRefused)
{
    struct Case {
        std::string text;
        const char* says;
    };
    // Byte positions count from 1 and point to the start of the bad sequence, so "ok\xC3" fails at
    // byte 3. Characters that are valid UTF-8 but forbidden in XML are named by code point, as
    // U+FFFE is. The text with a zero byte needs its length given, because the literal would
    // otherwise end there.
    const Case cases[] = {
        {"ab\x01", "U+0001 (byte 3)"},
        {std::string("a\0b", 3), "U+0000 (byte 2)"},
        {"\x1B[0m", "U+001B (byte 1)"},
        {"\xEF\xBF\xBE", "U+FFFE (byte 1)"},
        {"ok\xC3", "not valid UTF-8 (byte 3)"},        // cut short
        {"\xC3(", "not valid UTF-8 (byte 1)"},         // no continuation byte
        {"\x80", "not valid UTF-8 (byte 1)"},          // stray continuation byte
        {"\xC0\xAF", "not valid UTF-8 (byte 1)"},      // overlong '/'
        {"\xED\xA0\x80", "not valid UTF-8 (byte 1)"},  // a surrogate
        {"\xF4\x90\x80\x80", "not valid UTF-8 (byte 1)"}, // beyond U+10FFFF
        {"Farm\xE1" "cia", "not valid UTF-8 (byte 5)"}, // Latin-1, not UTF-8
    };
    for (const Case& c : cases) {
        // The bad text sits in a line inside the array, so the message has to name the nested
        // record and its field, not the request.
        auto line = SampleLine("7899095201484");
        line.statusTransacao = c.text;
        EstornoDTO reversal;
        reversal.arrMedicamentoDTO.emplace_back(line);
        try {
            Write("executarEstorno", &reversal, &user_);
            ADD_FAILURE() << "accepted: " << c.says;
        } catch (const soap::SoapConvertError& e) {
            EXPECT_THAT(e.what(), HasSubstr("'statusTransacao' of MedicamentoDTO")) << c.says;
            EXPECT_THAT(e.what(), HasSubstr(c.says));
        }
    }
}

} // namespace
