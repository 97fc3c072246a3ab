// Reading result records out of replies: the multi-reference shape the
// service sends, inline records, values by type, classes from xsi:type, and
// repeated or circular references.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/authorizer/reply_test_support.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace authorizer;
using replytest::Envelope;
using replytest::Read;
using replytest::ReadFailure;
using replytest::Reply;
using replytest::ReplyFile;

// Builds a wall-clock time with no zone attached, to compare with the local times the reader
// yields. The arguments run from the year down to the milliseconds: At(2024, 5, 6, 14, 30, 5, 250)
// is 14:30:05.250 on 6 May 2024.
soap::LocalDateTime At(int year, int month, int day, int hour, int minute, int second, int ms)
{
    using namespace std::chrono;
    // The sum takes the finest unit among its parts, so the milliseconds are not lost.
    return local_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} + seconds{second} +
           milliseconds{ms};
}

class ReplyRecords : public ::testing::Test {};

TEST_F(ReplyRecords, ExecutarSolicitacaoMultiReference)
{
    const auto reply = Read<AutorizacaoDTO>(ReplyFile("executarSolicitacao.xml"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->coSolicitacaoFarmacia, "4711");
    EXPECT_EQ(reply->descMensagemErro, "Solicitação autorizada.");
    EXPECT_EQ(reply->inAutorizacaoSolicitacao, "00S");
    EXPECT_EQ(reply->noPessoa, "JOSÉ DA CONCEIÇÃO");
    EXPECT_EQ(reply->nuAutorizacao, "2024000123456789");

    const ArrayOfMedicamentoDTO& lines = reply->arrMedicamentoDTO;
    // Asserted before the entry is used, so that a missing line stops the test here instead of
    // being dereferenced below.
    ASSERT_EQ(lines.size(), 1u);
    // An entry is reached through a dereference because a slot can be empty; NilRecordsAndArrays
    // has such a slot.
    const MedicamentoDTO& first = *lines[0];
    EXPECT_EQ(first.coCodigoBarra, "7899095201484");
    EXPECT_EQ(first.dsUnidApresentacao, "COMPRIMIDO");
    // A nil text reads as the empty string, just as a missing element does, so the record cannot
    // tell the two apart.
    EXPECT_EQ(first.inAutorizacaoEstorno, ""); // nil
    EXPECT_EQ(first.inAutorizacaoMedicamento, "00S");
    EXPECT_EQ(first.qtAutorizada, 30.0);
    EXPECT_EQ(first.qtPrescrita, 30.0);
    EXPECT_EQ(first.qtSolicitada, 30.0);
    EXPECT_EQ(first.statusTransacao, "S");
    EXPECT_EQ(first.vlPrecoSubsidiadoMS, 17.5);
    EXPECT_EQ(first.vlPrecoSubsidiadoPaciente, 0.99);
    EXPECT_EQ(first.vlPrecoVenda, 18.49);
}

TEST_F(ReplyRecords, ConfirmarAutorizacaoMultiReference)
{
    const auto reply = Read<ConfirmacaoAutorizacaoDTO>(ReplyFile("confirmarAutorizacao.xml"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->inAutorizacaoSolicitacao, "00A");
    EXPECT_EQ(reply->descMensagemErro, "");
    EXPECT_EQ(reply->nuAutorizacao, "2024000123456789");
    EXPECT_EQ(reply->nuCupomFiscal, "815");
    EXPECT_EQ(reply->statusConfirmacao, "C");
    ASSERT_EQ(reply->arrMedicamentoDTO.size(), 1u);
    EXPECT_EQ(reply->arrMedicamentoDTO[0]->inAutorizacaoMedicamento, "00A");
    EXPECT_EQ(reply->arrMedicamentoDTO[0]->vlPrecoSubsidiadoPaciente, 0.99);
}

TEST_F(ReplyRecords, ConfirmarRecebimentoMultiReferenceWithoutWhitespace)
{
    const auto reply = Read<ConfirmacaoRecebimentoDTO>(ReplyFile("confirmarRecebimento.xml"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->codigoRetorno, "00R");
    EXPECT_EQ(reply->cupomVinculado, "815");
    EXPECT_EQ(reply->mensagemRetorno, "Recebimento confirmado com sucesso.");
    EXPECT_EQ(reply->nuAutorizacao, "2024000123456789");
    EXPECT_EQ(reply->statusRecebimento, "R");
    ASSERT_EQ(reply->arrMedicamentoDTO.size(), 1u);
    EXPECT_EQ(reply->arrMedicamentoDTO[0]->coCodigoBarra, "7899095201484");
}

TEST_F(ReplyRecords, ExecutarEstornoWithTheArrayAsItsOwnMultiReference)
{
    const auto reply = Read<ConfirmacaoEstornoDTO>(ReplyFile("executarEstorno.xml"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->inSituacaoEstorno, "00E");
    EXPECT_EQ(reply->descMensagemErro, "Estorno realizado.");
    EXPECT_EQ(reply->nuEstorno, "2024000987654321");
    ASSERT_EQ(reply->arrMedicamentoDTO.size(), 1u);
    EXPECT_EQ(reply->arrMedicamentoDTO[0]->inAutorizacaoEstorno, "00E");
    EXPECT_EQ(reply->arrMedicamentoDTO[0]->qtDevolvida, 30.0);
}

TEST_F(ReplyRecords, PesquisarAutorizacoesNestsHitsAndTheirLines)
{
    // Times that carry a zone are converted to local time, so the process zone is fixed before the
    // read and for the length of the test. Otherwise the expected hours could depend on the
    // machine.
    testsupport::ScopedTimeZone utc("UTC");
    const auto reply = Read<RetornoPesquisaDTO>(ReplyFile("pesquisarAutorizacoes.xml"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->codigoRetorno, "00P");
    EXPECT_EQ(reply->nuCnpjMatriz, "");
    EXPECT_EQ(reply->numeroPagina, 1);
    EXPECT_EQ(reply->quantidadePaginas, 3);
    EXPECT_EQ(reply->totalTransacoes, 42);
    EXPECT_EQ(reply->totalTransacoesPagina, 2);
    // Dates are optional, and this guards the dereference on the next line.
    ASSERT_TRUE(reply->dataInicio);
    EXPECT_EQ(*reply->dataInicio, At(2024, 5, 1, 0, 0, 0, 0));
    ASSERT_TRUE(reply->dataFim);
    EXPECT_EQ(*reply->dataFim, At(2024, 5, 6, 23, 59, 59, 0));

    const ArrayOfItemPesquisaDTO& hits = reply->arrItemPesquisaDTO;
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]->nuCpf, "12345678909");
    ASSERT_TRUE(hits[0]->dtAutorizacao);
    EXPECT_EQ(*hits[0]->dtAutorizacao, At(2024, 5, 6, 14, 30, 5, 250));
    EXPECT_FALSE(hits[0]->dtRecebimento); // nil
    // The counts differ between the hits, two lines here and one in the next, which would show
    // lines filed under the wrong hit.
    ASSERT_EQ(hits[0]->arrMedicamentoDTO.size(), 2u);
    EXPECT_EQ(hits[0]->arrMedicamentoDTO[1]->coCodigoBarra, "7896004703398");
    EXPECT_EQ(hits[1]->sgUfCrm, "RJ");
    ASSERT_TRUE(hits[1]->dtRecebimento);
    ASSERT_EQ(hits[1]->arrMedicamentoDTO.size(), 1u);
    EXPECT_EQ(hits[1]->arrMedicamentoDTO[0]->qtAutorizada, 60.0);
}

TEST_F(ReplyRecords, InlineRecordWithEscapesAndCData)
{
    const auto reply = Read<AutorizacaoDTO>(ReplyFile("inline.xml"));
    ASSERT_TRUE(reply);
    // The field holds plain characters: the reply's escapes are resolved, so the angle brackets
    // and the ampersand appear as themselves.
    EXPECT_EQ(reply->descMensagemErro, "CPF do vendedor <inválido> & senha não confere");
    EXPECT_EQ(reply->inAutorizacaoSolicitacao, "03N");
    EXPECT_EQ(reply->noPessoa, "");
    EXPECT_EQ(reply->nuAutorizacao, "0000");
    ASSERT_EQ(reply->arrMedicamentoDTO.size(), 1u);
    const MedicamentoDTO& line = *reply->arrMedicamentoDTO[0];
    EXPECT_EQ(line.inAutorizacaoMedicamento, "03N");
    EXPECT_EQ(line.qtSolicitada, 30.0);
    EXPECT_EQ(line.dsUnidApresentacao, ""); // not in the reply
}

TEST_F(ReplyRecords, Soap12EnvelopeReadByTheSameRules)
{
    const auto reply = Read<ConfirmacaoEstornoDTO>(ReplyFile("soap12.xml"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->inSituacaoEstorno, "01E");
    EXPECT_EQ(reply->descMensagemErro, "Estorno já realizado.");
    ASSERT_EQ(reply->arrMedicamentoDTO.size(), 1u);
    EXPECT_EQ(reply->arrMedicamentoDTO[0]->qtDevolvida, 30.0);
}

// ---- Encodings -------------------------------------------------------------

// UTF-16LE with a byte order mark, from UTF-8 text within the BMP.
std::string Utf16LeWithBom(const std::string& utf8)
{
    // The byte order mark FF FE says that the low byte comes first. The declaration used with it
    // says just UTF-16, which leaves the order open.
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        // Made unsigned first: where char is signed, a byte such as 0xC3 would be negative and
        // pass for ASCII in the comparison below.
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        // The lead byte tells whether one, two or three bytes make the character. The euro sign is
        // E2 82 AC: (0x02 << 12) | (0x02 << 6) | 0x2C gives 0x20AC. The input has to be valid
        // UTF-8 without four-byte sequences, because nothing here checks for them or builds
        // surrogate pairs.
        if (c < 0x80) cp = c, i += 1;
        else if (c < 0xE0) cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F), i += 2;
        else cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F), i += 3;
        // Low byte first, to agree with the mark: 0x20AC is written as AC 20, and the letter A as
        // 41 00.
        out += static_cast<char>(cp & 0xFF);
        out += static_cast<char>(cp >> 8);
    }
    return out;
}

// Wraps a name in a complete reply without touching its bytes, so the caller must pass the name in
// the encoding the declaration states. XML allows nothing before its declaration, so it goes in
// front of the Envelope.
std::string NameReply(std::string_view declaration, std::string_view name)
{
    return std::string(declaration) +
           "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><r><return>"
           "<noPessoa>" + std::string(name) + "</noPessoa></return></r></e:Body></e:Envelope>";
}

TEST_F(ReplyRecords, DeclaredEncodingIsHonoured)
{
    // The curly quotes, the dash and the euro sign exist in windows-1252 but not in ISO-8859-1, so
    // a reader that took one for the other would fail. The windows-1252 literal below is split
    // after \x93 because the A that follows would otherwise be read as another hex digit.
    const std::string name = "JOÃO DA CONCEIÇÃO “Araújo” – €";
    const struct {
        const char* label;
        std::string body;
    } cases[] = {
        {"utf-8 undeclared", NameReply("", name)},
        {"utf-8 with bom", "\xEF\xBB\xBF" + NameReply("<?xml version=\"1.0\"?>", name)},
        {"utf-16 with bom", Utf16LeWithBom(NameReply("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", name))},
        {"windows-1252", NameReply("<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
                                   "JO\xC3O DA CONCEI\xC7\xC3O \x93" "Ara\xFAjo\x94 \x96 \x80")},
    };
    // The bytes differ from case to case, but each must come out as the same UTF-8 text, with no
    // byte order mark left in it.
    for (const auto& c : cases) {
        const auto reply = Read<AutorizacaoDTO>(c.body);
        ASSERT_TRUE(reply) << c.label;
        EXPECT_EQ(reply->noPessoa, name) << c.label;
    }

    // This name has no character outside ISO-8859-1, unlike the one above, which that encoding
    // could not carry.
    const auto latin1 = Read<AutorizacaoDTO>(ReplyFile("iso-8859-1.xml"));
    ASSERT_TRUE(latin1);
    EXPECT_EQ(latin1->noPessoa, "JOÃO DA CONCEIÇÃO ARAÚJO");
    EXPECT_EQ(latin1->descMensagemErro, "Solicitação não autorizada: prescrição vencida.");
}

// ---- Properties --------------------------------------------------------------

TEST_F(ReplyRecords, PropertiesTakeTheFirstChildWithTheirExactLocalName)
{
    // Children are matched by local name in exact letter case, direct children alone count, and
    // the first match wins. The text is taken whole: blanks are kept, comments skipped and the
    // text of nested elements joined in, so 12, 34 and 56 give "123456".
    const auto reply = Read<AutorizacaoDTO>(Reply(R"(<return>
        <NoPessoa>wrong case</NoPessoa>
        <NUAUTORIZACAO>wrong case</NUAUTORIZACAO>
        <unknown><noPessoa>nested, not a child</noPessoa></unknown>
        <noPessoa>first</noPessoa>
        <noPessoa>second</noPessoa>
        <ns1:inAutorizacaoSolicitacao>prefix ignored</ns1:inAutorizacaoSolicitacao>
        <descMensagemErro>  kept  as  sent  </descMensagemErro>
        <coSolicitacaoFarmacia>12<!-- a comment -->34<extra>56</extra></coSolicitacaoFarmacia>
      </return>)"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->noPessoa, "first");
    // NUAUTORIZACAO did not match, so the field stays as it was built, empty; an unknown or
    // misspelt element is no error.
    EXPECT_EQ(reply->nuAutorizacao, "");
    EXPECT_EQ(reply->inAutorizacaoSolicitacao, "prefix ignored");
    EXPECT_EQ(reply->descMensagemErro, "  kept  as  sent  ");
    EXPECT_EQ(reply->coSolicitacaoFarmacia, "123456");
    // A missing array element leaves the array empty and does not fail the read.
    EXPECT_EQ(reply->arrMedicamentoDTO.size(), 0u);
}

TEST_F(ReplyRecords, PropertyValueReachedThroughHref)
{
    // The first href leads to the element with that id, and its text becomes the value. The second
    // leads nowhere, which is not an error.
    const auto reply = Read<AutorizacaoDTO>(Reply(
        R"(<return><noPessoa href="#name"/><nuAutorizacao href="#missing">own text</nuAutorizacao></return>)",
        R"(<multiRef id="name" xsi:type="xsd:string">MARIA</multiRef>)"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->noPessoa, "MARIA");
    EXPECT_EQ(reply->nuAutorizacao, "own text"); // no such id: the element itself is read
}

struct DoubleCase {
    const char* element;
    // Compared when error is null; the 0 in the failing rows is a filler.
    double value;
    const char* error; // null when the read succeeds
};

TEST_F(ReplyRecords, DoubleValues)
{
    // Blanks and line breaks around a number are dropped. A nil marker gives 0 whatever the
    // element contains, so the 7 beside "TRUE" is not read; 1 and true count in either letter
    // case, and so does an attribute named NULL. An empty element without a true marker is an
    // error and does not read as 0, and a decimal comma is refused.
    const DoubleCase cases[] = {
        {R"(<qtAutorizada>30</qtAutorizada>)", 30, nullptr},
        {R"(<qtAutorizada>30.0</qtAutorizada>)", 30, nullptr},
        {R"(<qtAutorizada>-1.5E-5</qtAutorizada>)", -1.5E-5, nullptr},
        {R"(<qtAutorizada>
              12.25 </qtAutorizada>)", 12.25, nullptr},
        {R"(<qtAutorizada xsi:nil="true"/>)", 0, nullptr},
        {R"(<qtAutorizada xsi:nil="TRUE">7</qtAutorizada>)", 0, nullptr},
        {R"(<qtAutorizada xsi:nil="1"></qtAutorizada>)", 0, nullptr},
        {R"(<qtAutorizada xsi:nil="false">7</qtAutorizada>)", 7, nullptr},
        {R"(<qtAutorizada xsi:NULL="true"/>)", 0, nullptr},
        {R"(<qtAutorizada/>)", 0, "'' is not a valid floating point value"},
        {R"(<qtAutorizada></qtAutorizada>)", 0, "'' is not a valid floating point value"},
        {R"(<qtAutorizada>12,5</qtAutorizada>)", 0, "'12,5' is not a valid floating point value"},
        {R"(<qtAutorizada xsi:nil="false"/>)", 0, "'' is not a valid floating point value"},
    };
    for (const DoubleCase& c : cases) {
        const std::string body = Reply("<return>" + std::string(c.element) + "</return>");
        // A row with an error must fail with exactly that message, which quotes the offending
        // text; the others must give a record.
        if (c.error) {
            const auto failure = ReadFailure<MedicamentoDTO>(body);
            EXPECT_EQ(failure.type, &typeid(soap::ConvertError)) << c.element;
            EXPECT_EQ(failure.message, c.error) << c.element;
        } else {
            const auto line = Read<MedicamentoDTO>(body);
            ASSERT_TRUE(line) << c.element;
            // Exact equality is meant: the number in the reply and the literal in the table have
            // to become the same double, with no tolerance for a sloppy conversion.
            EXPECT_EQ(line->qtAutorizada, c.value) << c.element;
        }
    }
}

TEST_F(ReplyRecords, IntegerAndDateTimeValues)
{
    // São Paulo was three hours behind UTC in May 2024, so 14:30:05.250Z has to come out as
    // 11:30:05.250. Running this in UTC would hide a missing conversion.
    testsupport::ScopedTimeZone brasilia("America/Sao_Paulo");
    const auto page = Read<RetornoPesquisaDTO>(Reply(R"(<return>
        <numeroPagina xsi:type="xsd:int">-7</numeroPagina>
        <quantidadePaginas xsi:type="xsd:int" xsi:nil="true"/>
        <dataInicio xsi:type="xsd:dateTime">2024-05-06T14:30:05.250Z</dataInicio>
        <dataFim xsi:type="xsd:dateTime" xsi:nil="true"/>
      </return>)"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->numeroPagina, -7);
    // A nil integer reads as 0, so the field does not show whether the service sent a zero. The
    // nil date below stays distinct, as an empty optional.
    EXPECT_EQ(page->quantidadePaginas, 0);
    ASSERT_TRUE(page->dataInicio);
    EXPECT_EQ(*page->dataInicio, At(2024, 5, 6, 11, 30, 5, 250));
    EXPECT_FALSE(page->dataFim);

    // 99999999999 does not fit the 32-bit field and is refused, not cut down to size. The date
    // with slashes is refused too, so the reader does not have to choose between day first and
    // month first. Empty text is an error for both kinds unless the element is marked nil.
    const struct {
        const char* element;
        const std::type_info* type;
        const char* message;
    } failures[] = {
        {"<numeroPagina/>", &typeid(soap::ConvertError), "'' is not a valid integer value"},
        {"<numeroPagina>1.5</numeroPagina>", &typeid(soap::ConvertError), "'1.5' is not a valid integer value"},
        {"<numeroPagina>99999999999</numeroPagina>", &typeid(soap::ConvertError),
         "'99999999999' is not a valid integer value"},
        {"<dataFim>06/05/2024</dataFim>", &typeid(soap::XsDateTimeError), "Invalid date string: 06/05/2024"},
        {"<dataFim/>", &typeid(soap::XsDateTimeError), "Invalid date string: "},
    };
    for (const auto& f : failures) {
        const auto failure = ReadFailure<RetornoPesquisaDTO>(Reply("<return>" + std::string(f.element) + "</return>"));
        EXPECT_EQ(failure.type, f.type) << f.element;
        EXPECT_EQ(failure.message, f.message) << f.element;
    }
}

// A value that is not of its field's type says which field and what it held,
// for the explanation to quote; the message stays the converter's.
TEST_F(ReplyRecords, AValueOfTheWrongTypeNamesItsField)
{
    // One integer and one date, because they go through different converters and both have to
    // report the field. The found text is the value as the reply gave it, not a converted form.
    const struct {
        const char* element;
        const char* field;
        const char* found;
    } cases[] = {
        {"<numeroPagina>doze</numeroPagina>", "numeroPagina", "doze"},
        {"<dataFim>06/05/2024</dataFim>", "dataFim", "06/05/2024"},
    };
    for (const auto& c : cases) {
        try {
            // The read is made directly here because the test needs the exception object itself,
            // for its field and found text, and not just its type and message.
            soap::ReadReply<RetornoPesquisaDTO>(Reply("<return>" + std::string(c.element) + "</return>"));
            // Reached when the bad value is accepted; non-fatal, so the other case still runs.
            ADD_FAILURE() << c.element << " was read";
        } catch (const soap::ValueError& e) {
            EXPECT_EQ(e.Field(), c.field);
            EXPECT_EQ(e.Found(), c.found);
        }
    }
}

TEST_F(ReplyRecords, NilRecordsAndArrays)
{
    // To the caller a nil result is the same as no result.
    EXPECT_FALSE(Read<AutorizacaoDTO>(Reply(R"(<return xsi:nil="true"/>)")));
    // The marker also counts on the element an href leads to, not just on the one that carries the
    // href.
    EXPECT_FALSE(Read<AutorizacaoDTO>(Reply(R"(<return href="#r"/>)", R"(<multiRef id="r" xsi:nil="1"/>)")));

    // A nil array reads as an empty one; unlike a nil entry, it leaves no slot behind.
    const auto nilArray = Read<AutorizacaoDTO>(
        Reply(R"(<return><arrMedicamentoDTO xsi:type="soapenc:Array" xsi:nil="true"/></return>)"));
    ASSERT_TRUE(nilArray);
    EXPECT_EQ(nilArray->arrMedicamentoDTO.size(), 0u);

    // A nil entry keeps its place in the array as an empty slot.
    const auto withNilEntry = Read<AutorizacaoDTO>(Reply(
        R"(<return><arrMedicamentoDTO>text between entries<item xsi:nil="true"/>)"
        R"(<other><coCodigoBarra>1</coCodigoBarra></other></arrMedicamentoDTO></return>)"));
    ASSERT_TRUE(withNilEntry);
    // Two slots: the loose text before the first entry is skipped, and the entries' own element
    // names, item and other, make no difference. Code that walks an array has to test a slot
    // before dereferencing it.
    ASSERT_EQ(withNilEntry->arrMedicamentoDTO.size(), 2u);
    EXPECT_FALSE(withNilEntry->arrMedicamentoDTO[0]);
    ASSERT_TRUE(withNilEntry->arrMedicamentoDTO[1]);
    EXPECT_EQ(withNilEntry->arrMedicamentoDTO[1]->coCodigoBarra, "1");
}

// ---- Classes from xsi:type -----------------------------------------------------

// A record has no kinds of its own: whatever type the reply names, the
// expected record is read.
TEST_F(ReplyRecords, XsiTypeNeverChangesTheRecordRead)
{
    // Here accessor holds the start tag of the result, and the loop adds a field and the end tag.
    // The undeclared prefix passes because it stands inside an attribute's value, which an XML
    // parser does not resolve; on an element's name it is a parse error, as the envelope tests
    // show.
    const struct {
        const char* label;
        const char* accessor;
    } cases[] = {
        {"prefix declared on the Envelope", R"(<return xsi:type="ns1:UsuarioFarmaciaDTO">)"},
        {"prefix declared on the element",
         R"(<return xmlns:p="http://service.datasus.org/" xsi:type="p:UsuarioFarmaciaDTO">)"},
        {"default namespace", R"(<return xmlns="http://service.datasus.org/" xsi:type="UsuarioFarmaciaDTO">)"},
        {"the service's base type", R"(<return xsi:type="ns1:UsuarioDTO">)"},
        {"another record's type", R"(<return xsi:type="ns1:MedicamentoDTO">)"},
        {"prefix rebound nearer to another namespace",
         R"(<return xmlns:ns1="urn:other" xsi:type="ns1:UsuarioFarmaciaDTO">)"},
        {"undeclared prefix", R"(<return xsi:type="nope:UsuarioFarmaciaDTO">)"},
        {"unknown name", R"(<return xsi:type="ns1:Usuario">)"},
    };
    for (const auto& c : cases) {
        const auto user = Read<UsuarioFarmaciaDTO>(
            Reply(std::string(c.accessor) + "<usuarioFarmacia>farmacia1</usuarioFarmacia></return>"));
        // Asserted first, because a type that stopped the read would leave nothing to dereference.
        ASSERT_TRUE(user) << c.label;
        EXPECT_EQ(user->usuarioFarmacia, "farmacia1") << c.label;
    }
}

TEST_F(ReplyRecords, TypeOfAMultiReferenceElement)
{
    // The type's prefix is declared on the multi-reference element only, as
    // the service's stack does.
    const auto user = Read<UsuarioFarmaciaDTO>(Reply(
        R"(<return href="#id0"/>)",
        R"(<multiRef id="id0" xsi:type="x:UsuarioFarmaciaDTO" xmlns:x="http://service.datasus.org/">)"
        R"(<usuarioVendedor>12345678909</usuarioVendedor></multiRef>)"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->usuarioVendedor, "12345678909");
}

// ---- Repeated and circular references ---------------------------------------------

TEST_F(ReplyRecords, ElementReferredToTwiceGivesEachPlaceItsOwnCopy)
{
    // Both entries refer to the element m. This is repetition without a cycle, so it has to be
    // read, unlike the replies in HrefCycleIsRefused.
    const auto reply = Read<AutorizacaoDTO>(Reply(
        R"(<return href="#a"/>)",
        R"(<multiRef id="a"><arrMedicamentoDTO><item href="#m"/><item href="#m"/></arrMedicamentoDTO></multiRef>)"
        R"(<multiRef id="m" xsi:type="ns1:MedicamentoDTO"><coCodigoBarra>7899095201484</coCodigoBarra>)"
        R"(<qtAutorizada>30</qtAutorizada></multiRef>)"));
    ASSERT_TRUE(reply);
    const ArrayOfMedicamentoDTO& lines = reply->arrMedicamentoDTO;
    ASSERT_EQ(lines.size(), 2u);
    // The entries are compared as a whole and then field by field, so two slots that are equal but
    // both wrong do not pass.
    EXPECT_EQ(lines[0], lines[1]);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i]->coCodigoBarra, "7899095201484");
        EXPECT_EQ(lines[i]->qtAutorizada, 30.0);
    }
    // Freeing the reply frees each copy once; the sanitizer build checks it.
}

TEST_F(ReplyRecords, ElementReferredToFromTwoRecordsOfTheSearch)
{
    // Sharing on two levels: two hits come from one element, and each has two lines that come from
    // another, so the single element m has to yield four lines.
    const auto reply = Read<RetornoPesquisaDTO>(Reply(
        R"(<return><arrItemPesquisaDTO><item href="#hit"/><item href="#hit"/></arrItemPesquisaDTO></return>)",
        R"(<multiRef id="hit"><nuCpf>1</nuCpf><dtAutorizacao>2024-05-06T00:00:00</dtAutorizacao>)"
        R"(<arrMedicamentoDTO><item href="#m"/><item href="#m"/></arrMedicamentoDTO></multiRef>)"
        R"(<multiRef id="m"><coCodigoBarra>7</coCodigoBarra></multiRef>)"));
    ASSERT_TRUE(reply);
    const ArrayOfItemPesquisaDTO& hits = reply->arrItemPesquisaDTO;
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], hits[1]);
    // Looking at the second line of both hits shows that the later repetitions are filled in too
    // and not left as empty slots.
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(hits[i]->arrMedicamentoDTO.size(), 2u);
        EXPECT_EQ(hits[i]->arrMedicamentoDTO[1]->coCodigoBarra, "7");
    }
}

// n hits that are all the same hit, whose m lines are all the same line:
// n * m records from a reply of n + m elements.
std::string Diamond(int n, int m)
{
    // Diamond(2, 3), for example, writes five item elements and two multiRef elements, and asks
    // for two hits of three lines each, six lines in all.
    std::string hits, lines;
    for (int i = 0; i < n; ++i) hits += R"(<item href="#hit"/>)";
    for (int i = 0; i < m; ++i) lines += R"(<item href="#m"/>)";
    return Reply("<return><arrItemPesquisaDTO>" + hits + "</arrItemPesquisaDTO></return>",
                 R"(<multiRef id="hit"><arrMedicamentoDTO>)" + lines + "</arrMedicamentoDTO></multiRef>" +
                     R"(<multiRef id="m"><coCodigoBarra>7899095201484</coCodigoBarra></multiRef>)");
}

TEST_F(ReplyRecords, RepeatedReferencesCannotMultiplyRecordsWithoutBound)
{
    // 20 by 20 asks for 400 lines and has to pass, so ordinary repetition stays allowed.
    const auto modest = Read<RetornoPesquisaDTO>(Diamond(20, 20));
    ASSERT_TRUE(modest);
    EXPECT_EQ(modest->arrItemPesquisaDTO.size(), 20u);

    // 3000 by 3000 would be nine million lines from about six thousand small elements, so the read
    // has to give up with an error. The test does not fix the limit itself, just that these two
    // sizes fall on either side of it.
    const auto failure = ReadFailure<RetornoPesquisaDTO>(Diamond(3000, 3000));
    EXPECT_EQ(failure.type, &typeid(soap::SoapConvertError));
    EXPECT_EQ(failure.message, "Invalid SOAP response: repeated references make the reply too large to read");
}

TEST_F(ReplyRecords, HrefCycleIsRefused)
{
    // Following an href back into a record that is still being read would go on without end. In
    // the first case r refers straight to itself. In the second r leads to h and h back to r, so
    // it is not enough to compare a reference with the nearest enclosing record.
    const struct {
        const char* label;
        std::string body;
    } cases[] = {
        {"a search that is its own hit",
         Reply(R"(<return href="#r"/>)",
               R"(<multiRef id="r"><arrItemPesquisaDTO><item href="#r"/></arrItemPesquisaDTO></multiRef>)")},
        {"a hit whose line is the search",
         Reply(R"(<return href="#r"/>)",
               R"(<multiRef id="r"><arrItemPesquisaDTO><item href="#h"/></arrItemPesquisaDTO></multiRef>)"
               R"(<multiRef id="h"><arrMedicamentoDTO><item href="#r"/></arrMedicamentoDTO></multiRef>)")},
    };
    for (const auto& c : cases) {
        const auto failure = ReadFailure<RetornoPesquisaDTO>(c.body);
        EXPECT_EQ(failure.type, &typeid(soap::SoapConvertError)) << c.label;
        // The message names the record that is reached again, r in both cases, and not h, which
        // holds the closing reference. In the second case r comes back where a MedicamentoDTO is
        // expected, so the check has to go by the element and not by the type being read.
        EXPECT_EQ(failure.message, "Invalid SOAP response: the record with id 'r' contains itself") << c.label;
    }
}

} // namespace
