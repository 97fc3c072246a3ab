// The served side of the codec: requests as the program writes them read
// back whole, with the passwords masked in the recorded copy; bodies that
// are no call refused with the reason; replies written for each operation
// read by the program's reader.
#include <gtest/gtest.h>

#include <string>

#include "authorizer/endpoints.h"
#include "authorizer/served_calls.h"
#include "soap/errors.h"
#include "soap/message_reader.h"
#include "soap/message_writer.h"
#include "soap/xs_date_time.h"
#include "tests/support/sample_records.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace authorizer;

template <class Request>
std::string Wire(std::string_view operation, const Request& request)
{
    // Uses the same sample credentials that ExpectReadBack compares with.
    return soap::WriteRequest(operation, ServiceNamespace, request, testsupport::SampleCredentials()).wire;
}

template <class Request>
void ExpectReadBack(Operation operation, const Request& request)
{
    const std::string_view name = WireName(operation);
    const ReceivedCall call = ReadCall(Wire(name, request));
    EXPECT_EQ(call.operation, operation) << name;
    EXPECT_EQ(call.credentials, testsupport::SampleCredentials()) << name;
    // std::get below throws on the wrong alternative, so the type is asserted first. The assertion
    // leaves only this helper; the calling test goes on with its next operation.
    ASSERT_TRUE(std::holds_alternative<Request>(call.request)) << name;
    EXPECT_EQ(std::get<Request>(call.request), request) << name;
    // The reader's masked copy has to equal the one the writer makes for the same request. The two
    // checks after it look for the mask directly, so that both sides failing to mask would not
    // pass as agreement.
    EXPECT_EQ(call.recorded,
              soap::WriteRequest(name, ServiceNamespace, request, testsupport::SampleCredentials()).recorded);
    EXPECT_EQ(call.recorded.find("senhaF<"), std::string::npos) << name;
    EXPECT_NE(call.recorded.find(">********<"), std::string::npos) << name;

    // Without the masked copy: the same call, and no copy made.
    const ReceivedCall bare = ReadCall(Wire(name, request), Strictness::AsServiceStack, MaskedCopy::Skipped);
    EXPECT_EQ(bare.operation, operation) << name;
    EXPECT_EQ(bare.credentials, call.credentials) << name;
    EXPECT_EQ(bare.request, call.request) << name;
    EXPECT_EQ(bare.bodyBytes, call.bodyBytes) << name;
    EXPECT_TRUE(bare.recorded.empty()) << name;
}

TEST(ServedCalls, EachOperationIsReadBackAsTheProgramWroteIt)
{
    // The search is built here with both dates, a page number and a status, so that dates, an
    // integer and texts all make the round trip.
    PesquisaDTO search;
    search.dataInicio = testsupport::LocalMidnight(std::chrono::year{2024} / 5 / 1);
    search.dataFim = testsupport::LocalMidnight(std::chrono::year{2024} / 5 / 31);
    search.nuCnpj = "12345678000195";
    search.numeroPagina = 2;
    search.statusTransacao = "A";

    ExpectReadBack(Operation::RequestAuthorization,
                   testsupport::SamplePreAuthorization(testsupport::LocalMidnight(std::chrono::year{2024} / 5 / 6)));
    ExpectReadBack(Operation::ConfirmAuthorization, testsupport::SampleConfirmation());
    ExpectReadBack(Operation::ConfirmReceipt, testsupport::SampleReceipt());
    ExpectReadBack(Operation::SearchAuthorizations, search);
    ExpectReadBack(Operation::ReverseSale, testsupport::SampleReversal());
}

TEST(ServedCalls, WireNamesRoundTrip)
{
    for (Operation operation : {Operation::RequestAuthorization, Operation::ConfirmAuthorization,
                                Operation::ConfirmReceipt, Operation::SearchAuthorizations, Operation::ReverseSale})
        EXPECT_EQ(OperationNamed(WireName(operation)), operation);
    // Differs from the real name only in its capital E, so the lookup is case-sensitive, and an
    // unknown name gives nullopt, not an exception.
    EXPECT_EQ(OperationNamed("ExecutarSolicitacao"), std::nullopt);
}

std::string Envelope(std::string_view body)
{
    // Only the soapenv, xsi and ns1 prefixes are declared, so a body passed in may use no others.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:ns1=\"http://service.datasus.org/\"><soapenv:Body>" +
           std::string(body) + "</soapenv:Body></soapenv:Envelope>";
}

TEST(ServedCalls, ABodyThatIsNoCallIsRefusedWithItsReason)
{
    // The damaged requests start from a valid one, so each differs from a readable call in a
    // single place.
    std::string reversal = Wire("executarEstorno", testsupport::SampleReversal());
    std::string wrongType = reversal;
    // The sample must contain a field with the text 30; find would otherwise return npos and
    // replace would throw. The length 4 covers the digits and both brackets.
    wrongType.replace(wrongType.find(">30<"), 4, ">trinta<");
    std::string otherNamespace = reversal;
    // 27 is the length of the service's namespace. Only its first occurrence is replaced.
    otherNamespace.replace(otherNamespace.find("http://service.datasus.org/"), 27, "http://example.org/servico/");
    std::string deep;
    // 300 levels exceed libxml2's default depth limit of 256. The elements are not closed either,
    // so the expected message also shows that the limit is reported ahead of the missing end tags.
    for (int i = 0; i < 300; ++i) deep += "<a>";

    const struct {
        const char* name;
        std::string body;
        std::string operation; // as the error names it
        // An empty operation means that the call was refused before one was known: the document
        // type case names executarEstorno in its body and still reports none. An empty message
        // part matches any text, so for those rows only the check for a non-empty message counts.
        std::string says;      // part of its message
    } cases[] = {
        {"not XML", "isto não é XML", "", ""},
        {"empty", "", "", ""},
        {"a DTD", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]>" + Envelope("<ns1:executarEstorno/>"),
         "", "tipo de documento"},
        {"no operation", Envelope(""), "", "nenhuma operação"},
        {"an operation the service lacks", Envelope("<ns1:apagarTudo/>"), "apagarTudo", "Operação desconhecida"},
        {"another namespace", otherNamespace, "executarEstorno", "Operação desconhecida"},
        {"no credentials", Envelope("<ns1:executarEstorno><in0 xsi:nil=\"true\"/></ns1:executarEstorno>"),
         "executarEstorno", "in1"},
        {"no request record",
         Envelope("<ns1:confirmarRecebimento><in1><usuarioFarmacia>x</usuarioFarmacia></in1>"
                  "</ns1:confirmarRecebimento>"),
         "confirmarRecebimento", "in0 (RecebimentoDTO)"},
        // In the stand-in's words, not libxml2's (which ask for XML_PARSE_HUGE).
        {"elements nested beyond the parser's limit", Envelope(deep), "", "níveis demais"},
        // Named by its field; what was sent there is not repeated.
        {"a word where a number goes", wrongType, "executarEstorno", "de MedicamentoDTO não traz um número válido"},
    };
    for (const auto& c : cases) {
        try {
            // Lenient reading is used, so these bodies are refused even by the more forgiving of
            // the two modes.
            ReadCall(c.body, Strictness::Lenient);
            ADD_FAILURE() << c.name << ": read";
        } catch (const UnreadableCall& e) {
            EXPECT_EQ(e.Operation(), c.operation) << c.name;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
            EXPECT_FALSE(std::string(e.what()).empty()) << c.name;
            // Checked for all the cases, though only the wrong number contains this word: an error
            // must not repeat the value that was sent.
            EXPECT_EQ(std::string(e.what()).find("trinta"), std::string::npos) << c.name;
            EXPECT_EQ(std::string(e.what()).find("XML_PARSE_HUGE"), std::string::npos) << c.name;
        }
    }
}

template <class Reply>
void ExpectReplyReadBack(const Reply& reply)
{
    const std::string body = WriteCallReply(CallReply(reply));
    const std::optional<Reply> read = soap::ReadReply<Reply>(body);
    // An empty result would make the dereference below undefined, so it ends the helper here.
    ASSERT_TRUE(read) << Reply::Table().name;
    EXPECT_EQ(*read, reply) << Reply::Table().name;
    // The variant's index is cast to Operation, so the alternatives of CallReply must stand in the
    // order of the enumerators. With a reply type inserted or moved in only one of them, the name
    // looked for would be that of another operation.
    EXPECT_NE(body.find(std::string(WireName(static_cast<Operation>(CallReply(reply).index()))) + "Response"),
              std::string::npos);
}

TEST(ServedCalls, EachReplyIsReadByTheProgramsReader)
{
    // The line has an authorised quantity and a subsidised price set on top of the sample, and is
    // shared by the replies that carry medicines.
    MedicamentoDTO line = testsupport::SampleLine("7899095201484");
    line.qtAutorizada = 30;
    line.vlPrecoSubsidiadoPaciente = 2.97;

    AutorizacaoDTO authorization;
    authorization.arrMedicamentoDTO.emplace_back(line);
    authorization.inAutorizacaoSolicitacao = "00S";
    authorization.nuAutorizacao = "2026000000000001";
    ConfirmacaoAutorizacaoDTO confirmation;
    confirmation.inAutorizacaoSolicitacao = "00A";
    confirmation.nuCupomFiscal = "77";
    ConfirmacaoRecebimentoDTO receipt;
    receipt.codigoRetorno = "00R";
    receipt.arrMedicamentoDTO.emplace_back(line);
    RetornoPesquisaDTO search;
    // The search reply nests two arrays: its items, and the medicine lines within each item.
    ItemPesquisaDTO hit;
    hit.nuAutorizacao = "2026000000000001";
    // No zone is set in this test; writing and reading both happen in the zone of the machine, so
    // the local time comes back unchanged.
    hit.dtSolicitacao = testsupport::LocalMidnight(std::chrono::year{2026} / 12 / 17);
    hit.arrMedicamentoDTO.emplace_back(line);
    search.arrItemPesquisaDTO.emplace_back(hit);
    search.totalTransacoes = 1;
    ConfirmacaoEstornoDTO reversal;
    reversal.inSituacaoEstorno = "00E";

    ExpectReplyReadBack(authorization);
    ExpectReplyReadBack(confirmation);
    ExpectReplyReadBack(receipt);
    ExpectReplyReadBack(search);
    ExpectReplyReadBack(reversal);
}

TEST(ServedCalls, AFaultIsReadAsTheServicesFault)
{
    const std::string body = WriteCallFault(kClientFault, "Requisição inválida: <sem operação>");
    try {
        // A fault is thrown, not returned as an empty result, so the line after this one is
        // reached only if the fault went unnoticed.
        soap::ReadReply<AutorizacaoDTO>(body);
        ADD_FAILURE() << "no fault";
    } catch (const soap::ServiceFault& fault) {
        EXPECT_EQ(fault.FaultCode(), "soapenv:Client");
        // The angle brackets and accents show that the text is escaped when written and restored
        // when read.
        EXPECT_EQ(soap::FaultMessageIn(body), "Requisição inválida: <sem operação>");
    }
}

TEST(ServedCalls, AFaultTextXmlCannotCarryIsWrittenWithQuestionMarks)
{
    // \xC3 opens a two-byte sequence that the parenthesis does not continue, so that one byte
    // becomes a question mark and the parenthesis stays. The control character is replaced as
    // well. A request with such text is refused with an exception, whereas a fault is still
    // written.
    const std::string body = WriteCallFault(kClientFault, std::string("nome \xC3\x28 e \x01 fim"));
    EXPECT_EQ(soap::FaultMessageIn(body), "nome ?( e ? fim");
}

} // namespace

namespace {

// The service's stack reads a date-time without an offset as UTC, one with
// an offset at that offset; the lenient reading takes the former as local.
TEST(ServedCalls, ADateTimeWithoutOffsetIsUtcToTheServiceStack)
{
    // The zone must differ from UTC, or the two readings of a time without an offset would agree
    // and the test could not tell them apart.
    const testsupport::ScopedTimeZone zone("America/Sao_Paulo");
    std::string body = Wire("executarSolicitacao", testsupport::SamplePreAuthorization(std::nullopt));
    const std::string empty = "<dtEmissaoReceita xsi:nil=\"true\"/>";
    // The lambda below replaces this nil element by position, so its presence is checked once
    // before it is used.
    ASSERT_NE(body.find(empty), std::string::npos) << body;
    const auto issued = [&](std::string text, Strictness strictness) {
        std::string dated = body;
        dated.replace(dated.find(empty), empty.size(), "<dtEmissaoReceita>" + text + "</dtEmissaoReceita>");
        return std::get<SolicitacaoDTO>(ReadCall(dated, strictness).request).dtEmissaoReceita;
    };
    // Noon UTC is 09:00 in São Paulo, so 12:00:00 without an offset and 09:00:00-03:00 both have
    // to give this value under the service's reading.
    const auto utc = soap::ParseXsDateTime("2024-05-06T12:00:00Z");
    EXPECT_EQ(issued("2024-05-06T12:00:00", Strictness::AsServiceStack), utc);
    EXPECT_EQ(issued("2024-05-06T09:00:00-03:00", Strictness::AsServiceStack), utc);
    EXPECT_EQ(issued("2024-05-06T12:00:00", Strictness::Lenient), soap::ParseXsDateTime("2024-05-06T12:00:00"));
    // Confirms that the zone took effect: the same clock time read as local is a different value
    // from the one read as UTC.
    EXPECT_NE(utc, soap::ParseXsDateTime("2024-05-06T12:00:00"));
}

} // namespace
