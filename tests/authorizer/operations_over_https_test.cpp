// The five operations of the contract, called through a proxy from the
// factory against a stand-in authorizer over real HTTPS: what the service
// receives, field by field, and the reply record read back from a Java-style
// reply.
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "authorizer/operations.h"
#include "net/errors.h"
#include "soap/errors.h"
#include "base/exchange_record.h"
#include "soap/message_reader.h"
#include "soap/xs_date_time.h"
#include "tests/support/authorizer_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/soap_request_decoder.h"
#include "tests/support/test_pki.h"

namespace {

using namespace authorizer;
using testsupport::Answer;
using testsupport::AuthorizerServer;
using testsupport::DecodedRequest;
using testsupport::SoapRecord;

// One property as the service received it: "name type [text]", "name type
// nil", or for an array "name soapenc:Array itemType[count]".
std::vector<std::string> Received(const SoapRecord& record)
{
    // The lines keep the iteration order of record.properties, and the callers compare whole
    // vectors, so a missing, extra or misplaced property fails the test just as a wrong value
    // does.
    std::vector<std::string> out;
    for (const auto& [name, value] : record.properties) {
        std::string line = name;
        // A property that arrived without a type adds nothing here, not even a space: an absent
        // date reads "dataInicio nil".
        if (!value.type.empty()) line += " " + value.type;
        // Nil is tested first and adds no brackets, so an absent value cannot be taken for an
        // empty string, which reads "nuCnpjMatriz xsd:string []".
        if (value.nil) line += " nil";
        else if (value.type == "soapenc:Array") line += " " + value.arrayType;
        else line += " [" + value.text + "]";
        out.push_back(line);
    }
    return out;
}

// The record element's name, its type and its id, as one text.
std::string Head(const SoapRecord& record)
{
    // The namespace is folded into a short prefix to keep expectations readable. Any other
    // namespace becomes "{?}", which no expected text contains, so a wrong one still fails the
    // comparison.
    const std::string ns = record.elementNamespace == testsupport::kServiceNamespace ? "service:" : "{?}";
    return ns + record.element + " " + record.type + " #" + record.id;
}

// Gives the shortest text that reads back as the same double, whatever the locale: 30 becomes "30"
// and 12.34 becomes "12.34". That lets doubles be compared as texts without a tolerance.
std::string Number(double value)
{
    // The longest shortest form of a double, such as -2.2250738585072014e-308, takes 24
    // characters, so 32 suffice and the error code of to_chars needs no check.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    // to_chars writes no terminating zero, so the length has to come from the end pointer.
    return std::string(text, end);
}

// A medicine line read back, its sixteen properties as texts.
std::vector<std::string> Texts(const MedicamentoDTO& m)
{
    // The order must match AuthorizerLine entry for entry, since the two vectors are compared by
    // position. A property added here needs its value at the same place there.
    return {m.coCodigoBarra,
            m.dsUnidApresentacao,
            m.inAutorizacaoEstorno,
            m.inAutorizacaoMedicamento,
            Number(m.qtAutorizada),
            Number(m.qtDevolvida),
            Number(m.qtEstornada),
            Number(m.qtPrescrita),
            Number(m.qtSolicitada),
            m.statusTransacao,
            Number(m.vlPrecoSubsidiadoMS),
            Number(m.vlPrecoSubsidiadoPaciente),
            Number(m.vlPrecoSubsidiadoPacientePosEstorno),
            Number(m.vlPrecoVenda),
            Number(m.vlrSubsidiadoMSPosEstorno),
            Number(m.vlrTotalVendaPosEstorno)};
}

// The line the authorizer answers with for a requested barcode.
std::vector<std::string> AuthorizerLine(const std::string& barcode, const std::string& indicator,
                                        const std::string& statusTransacao)
{
    // Three entries vary: the barcode, inAutorizacaoMedicamento in fourth place and
    // statusTransacao in tenth. The rest is fixed for every line, with the sale price the sum of
    // the two subsidised parts: 12.34 + 0.99 = 13.33.
    return {barcode, "COMPRIMIDO", "", indicator, "30", "0", "0", "1", "30", statusTransacao, "12.34", "0.99", "0",
            "13.33", "0", "0"};
}

// Builds a line with the barcode and returned quantity set and all else at its defaults.
// ExecutarEstorno pins down how those defaults travel: numbers as 0, strings as empty text.
MedicamentoDTO Line(const std::string& barcode, double qtDevolvida = 0)
{
    MedicamentoDTO line;
    line.coCodigoBarra = barcode;
    line.qtDevolvida = qtDevolvida;
    return line;
}

// Builds a wall-clock time that carries no zone. The offset appears when the time is written,
// taken from the zone then in force, so tests that expect a given offset set a ScopedTimeZone
// first.
soap::LocalDateTime At(int year, int month, int day, int hour, int minute, int second, int ms)
{
    using namespace std::chrono;
    // The parameter named year hides the chrono type of that name, which is why the type is
    // spelled out in full here.
    return local_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} + seconds{second} +
           milliseconds{ms};
}

// The credentials every operation takes, with characters XML must escape.
const std::vector<std::string> kCredentialsReceived = {
    "senhaFarmacia xsd:string [s3nha <&> \"F\"]",
    "senhaVendedor xsd:string [vendá'V]",
    "usuarioFarmacia xsd:string [farmácia01]",
    "usuarioVendedor xsd:string [12345678909]",
};

// GoogleTest builds a new fixture for each test, so each starts with its own authorizer and an
// empty list of requests. That is what lets the tests state exact counts of requests and
// connections.
class OperationsOverHttps : public testing::Test {
protected:
    // Runs before each test body, ahead of any call. Both spellings of each proxy variable are
    // cleared, because either one could send the request somewhere other than the local server.
    void SetUp() override
    {
        // The exchange honours the system's proxy settings; the authorizer
        // is reached directly.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
        // The accented letters check the encoding as UTF-8, while the markup characters and both
        // kinds of quote check the escaping. kCredentialsReceived holds the same four values as
        // decoded, so the two must be changed together.
        usuario.usuarioFarmacia = "farmácia01";
        usuario.senhaFarmacia = "s3nha <&> \"F\"";
        usuario.usuarioVendedor = "12345678909";
        usuario.senhaVendedor = "vendá'V";
    }

    // A call's options as the later phases give them, pointed at the
    // authorizer and trusting the test CA.
    ServiceOptions Options(base::ExchangeObserver onExchange = {})
    {
        // With no argument the observer is an empty function and the call reports its exchange to
        // no one. A test that passes one must keep whatever it captures alive for as long as the
        // options are used.
        ServiceOptions options;
        options.protocols = tls::SetOf(tls::kSpokenVersions);
        options.address = authorizer.Url();
        options.caFile = testsupport::TestPki::Get().CaFile().string();
        options.onExchange = std::move(onExchange);
        return options;
    }

    // The one request the authorizer received, after checking it arrived as
    // an RPC call of operation with in0 and in1 and the exchange's headers.
    DecodedRequest Only(const std::string& operation)
    {
        // Works for a test that has made exactly one call, since the authorizer keeps every
        // request of the test. Tests with two calls read Requests or Raw themselves.
        const auto requests = authorizer.Requests();
        const auto raw = authorizer.Raw();
        EXPECT_EQ(requests.size(), 1u);
        // A fatal ASSERT cannot be used in a function that returns a value, so the count is
        // checked again by hand before indexing. The empty request returned then makes the
        // caller's own checks fail instead of reading past the end.
        if (requests.size() != 1 || raw.size() != 1) return {};
        const DecodedRequest& r = requests[0];
        // Comparing the decoder's error with an empty string, instead of testing a flag, puts its
        // text into the failure output.
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.operation, operation);
        EXPECT_EQ(r.operationNamespace, testsupport::kServiceNamespace);
        EXPECT_EQ(r.accessors, (std::vector<std::string>{"in0", "in1"}));
        // The header must be present with a value of two quote characters. A header with nothing
        // after the colon would not match.
        EXPECT_EQ(raw[0].Header("SOAPAction"), "\"\"");
        EXPECT_EQ(raw[0].Header("Content-Type"), "text/xml; charset=utf-8");
        return r;
    }

    // The id is passed in because objects are numbered across the whole request: in0 is 1, then
    // come its lines and present dates, and in1 takes the next number. Arrays take none. One line
    // and one date give 4, two lines and no date also give 4, and a bare record gives 2.
    void ExpectCredentials(const SoapRecord& in1, const std::string& id)
    {
        EXPECT_EQ(Head(in1), "service:UsuarioFarmaciaDTO service:UsuarioFarmaciaDTO #" + id);
        EXPECT_EQ(Received(in1), kCredentialsReceived);
    }

    // Already constructed when SetUp runs. Options and the expected error messages both take their
    // address from it, so they agree whatever the address is.
    AuthorizerServer authorizer;
    UsuarioFarmaciaDTO usuario;
};

// Each of the line's sixteen properties gets a value of its own, so two that were swapped on the
// way would show up.
TEST_F(OperationsOverHttps, ExecutarSolicitacao)
{
    // Must be in place before the call, because the offset is added while the request is written.
    // In this zone 14:30:05.250 on 6 May 2024 goes out with -03:00.
    testsupport::ScopedTimeZone zone("America/Sao_Paulo");
    SolicitacaoDTO solicitacao;
    MedicamentoDTO line;
    line.coCodigoBarra = "7899095201484";
    line.dsUnidApresentacao = "CX";
    line.inAutorizacaoEstorno = "E";
    line.inAutorizacaoMedicamento = "M";
    line.qtAutorizada = 1.5;
    line.qtDevolvida = 2;
    line.qtEstornada = 3.25;
    line.qtPrescrita = 1;
    line.qtSolicitada = 30;
    line.statusTransacao = "T";
    line.vlPrecoSubsidiadoMS = 12.34;
    line.vlPrecoSubsidiadoPaciente = 0.99;
    // This value and the next call for exponents, expected as "1E-5" and "1.5E20": a capital E, no
    // plus sign and no padding. Number would give "1e-05" and "1.5e+20", so the request's
    // expectations are written out by hand.
    line.vlPrecoSubsidiadoPacientePosEstorno = 0.00001;
    line.vlPrecoVenda = 1.5e20;
    line.vlrSubsidiadoMSPosEstorno = -4.5;
    line.vlrTotalVendaPosEstorno = 0;
    // The line is moved into the record and must not be read afterwards. What was sent is checked
    // against literals instead.
    solicitacao.arrMedicamentoDTO.emplace_back(std::move(line));
    solicitacao.coSolicitacaoFarmacia = "4711";
    solicitacao.dnaEstacao = "DNA <0A1B> & Estação";
    solicitacao.dtEmissaoReceita = At(2024, 5, 6, 14, 30, 5, 250);
    solicitacao.nuCnpj = "12345678000195";
    solicitacao.nuCpf = "55555555393";
    solicitacao.nuCrm = "12349";
    solicitacao.sgUfCrm = "MG";

    const auto reply = RequestAuthorization(solicitacao, usuario, Options());

    // The request is checked ahead of the reply, so a missing reply, which ends the test, cannot
    // hide what was sent.
    const DecodedRequest r = Only("executarSolicitacao");
    EXPECT_EQ(Head(r.in0), "service:SolicitacaoDTO service:SolicitacaoDTO #1");
    EXPECT_EQ(Received(r.in0), (std::vector<std::string>{
                                   "arrMedicamentoDTO soapenc:Array service:MedicamentoDTO[1]",
                                   "coSolicitacaoFarmacia xsd:string [4711]",
                                   "dnaEstacao xsd:string [DNA <0A1B> & Estação]",
                                   "dtEmissaoReceita xsd:dateTime [2024-05-06T14:30:05.250-03:00]",
                                   "nuCnpj xsd:string [12345678000195]",
                                   "nuCpf xsd:string [55555555393]",
                                   "nuCrm xsd:string [12349]",
                                   "sgUfCrm xsd:string [MG]",
                               }));
    const auto& items = r.in0.Items("arrMedicamentoDTO");
    // Fatal, because the next checks index the list.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Head(items[0]), "service:MedicamentoDTO service:MedicamentoDTO #2");
    // Whole numbers travel without a decimal point, as "2" and "30".
    EXPECT_EQ(Received(items[0]), (std::vector<std::string>{
                                      "coCodigoBarra xsd:string [7899095201484]",
                                      "dsUnidApresentacao xsd:string [CX]",
                                      "inAutorizacaoEstorno xsd:string [E]",
                                      "inAutorizacaoMedicamento xsd:string [M]",
                                      "qtAutorizada xsd:double [1.5]",
                                      "qtDevolvida xsd:double [2]",
                                      "qtEstornada xsd:double [3.25]",
                                      "qtPrescrita xsd:double [1]",
                                      "qtSolicitada xsd:double [30]",
                                      "statusTransacao xsd:string [T]",
                                      "vlPrecoSubsidiadoMS xsd:double [12.34]",
                                      "vlPrecoSubsidiadoPaciente xsd:double [0.99]",
                                      "vlPrecoSubsidiadoPacientePosEstorno xsd:double [1E-5]",
                                      "vlPrecoVenda xsd:double [1.5E20]",
                                      "vlrSubsidiadoMSPosEstorno xsd:double [-4.5]",
                                      "vlrTotalVendaPosEstorno xsd:double [0]",
                                  }));
    // The date counts as object 3 without showing an id.
    ExpectCredentials(r.in1, "4");

    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->coSolicitacaoFarmacia, "4711");
    EXPECT_EQ(reply->descMensagemErro, "Solicitação autorizada.");
    EXPECT_EQ(reply->inAutorizacaoSolicitacao, "00S");
    EXPECT_EQ(reply->noPessoa, testsupport::kNoPessoa);
    EXPECT_EQ(reply->nuAutorizacao, testsupport::kNuAutorizacao);
    ASSERT_EQ(reply->arrMedicamentoDTO.size(), 1u);
    // These values differ from those sent: 1.5 was requested as qtAutorizada and 30 comes back,
    // 1.5e20 as vlPrecoVenda and 13.33 comes back. So the record was filled from the reply and is
    // not an echo of the request.
    EXPECT_EQ(Texts(*reply->arrMedicamentoDTO[0]), AuthorizerLine("7899095201484", "00S", "S"));
}

TEST_F(OperationsOverHttps, ConfirmarAutorizacao)
{
    // The answer has to be scripted before the call it is meant for. The status and message come
    // back as ordinary fields of the reply, without an exception.
    authorizer.Script("confirmarAutorizacao", {.status = "42A", .message = "Autorização já confirmada"});
    ConfirmacaoDTO confirmacao;
    confirmacao.coSolicitacaoFarmacia = "4711";
    // An empty string is still sent as a typed element with empty text, neither left out nor
    // marked nil.
    confirmacao.descMensagem = "";
    confirmacao.nuAutorizacao = "2024000123456789";
    confirmacao.nuCupomFiscal = "815";

    const auto reply = ConfirmAuthorization(confirmacao, usuario, Options());

    const DecodedRequest r = Only("confirmarAutorizacao");
    EXPECT_EQ(Head(r.in0), "service:ConfirmacaoDTO service:ConfirmacaoDTO #1");
    EXPECT_EQ(Received(r.in0), (std::vector<std::string>{
                                   "coSolicitacaoFarmacia xsd:string [4711]",
                                   "descMensagem xsd:string []",
                                   "nuAutorizacao xsd:string [2024000123456789]",
                                   "nuCupomFiscal xsd:string [815]",
                               }));
    ExpectCredentials(r.in1, "2");

    ASSERT_TRUE(reply);
    // A reply without medicine lines reads as an empty list, so callers can loop over it without a
    // special case.
    EXPECT_EQ(reply->arrMedicamentoDTO.size(), 0u);
    EXPECT_EQ(reply->coSolicitacaoFarmacia, "4711");
    EXPECT_EQ(reply->descMensagemErro, "Autorização já confirmada");
    EXPECT_EQ(reply->inAutorizacaoSolicitacao, "42A");
    EXPECT_EQ(reply->noPessoa, testsupport::kNoPessoa);
    EXPECT_EQ(reply->nuAutorizacao, "2024000123456789");
    EXPECT_EQ(reply->nuCupomFiscal, "815");
    EXPECT_EQ(reply->statusConfirmacao, "C");
}

TEST_F(OperationsOverHttps, ConfirmarRecebimento)
{
    // The status reaches the reply's own code, while lineStatus becomes the indicator on each of
    // its lines, which the two AuthorizerLine checks below expect.
    authorizer.Script("confirmarRecebimento", {.status = "01R", .message = "Cupom já confirmado", .lineStatus = "01R"});
    RecebimentoDTO recebimento;
    MedicamentoDTO first;
    first.coCodigoBarra = "7899095201484";
    first.qtAutorizada = 30;
    first.vlPrecoSubsidiadoMS = 12.34;
    first.vlPrecoSubsidiadoPaciente = 0.99;
    recebimento.arrMedicamentoDTO.emplace_back(std::move(first));
    // A second, nearly empty line shows that the order of lines is kept and that each gets its own
    // id, 2 and 3, which pushes the credentials to 4.
    recebimento.arrMedicamentoDTO.emplace_back(Line("7898331960390"));
    recebimento.nuAutorizacao = "2024000123456789";
    recebimento.nuCupomFiscal = "815";

    const auto reply = ConfirmReceipt(recebimento, usuario, Options());

    const DecodedRequest r = Only("confirmarRecebimento");
    EXPECT_EQ(Head(r.in0), "service:RecebimentoDTO service:RecebimentoDTO #1");
    EXPECT_EQ(Received(r.in0), (std::vector<std::string>{
                                   "arrMedicamentoDTO soapenc:Array service:MedicamentoDTO[2]",
                                   "nuAutorizacao xsd:string [2024000123456789]",
                                   "nuCupomFiscal xsd:string [815]",
                               }));
    const auto& items = r.in0.Items("arrMedicamentoDTO");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Head(items[0]), "service:MedicamentoDTO service:MedicamentoDTO #2");
    EXPECT_EQ(items[0].Text("coCodigoBarra"), "7899095201484");
    EXPECT_EQ(items[0].Text("qtAutorizada"), "30");
    EXPECT_EQ(items[0].Text("vlPrecoSubsidiadoMS"), "12.34");
    EXPECT_EQ(items[0].Text("vlPrecoSubsidiadoPaciente"), "0.99");
    EXPECT_EQ(Head(items[1]), "service:MedicamentoDTO service:MedicamentoDTO #3");
    EXPECT_EQ(items[1].Text("coCodigoBarra"), "7898331960390");
    ExpectCredentials(r.in1, "4");

    ASSERT_TRUE(reply);
    // This reply names its fields differently from the confirmation's: the scripted status arrives
    // as codigoRetorno, the message as mensagemRetorno and the receipt number as cupomVinculado.
    EXPECT_EQ(reply->codigoRetorno, "01R");
    EXPECT_EQ(reply->cupomVinculado, "815");
    EXPECT_EQ(reply->mensagemRetorno, "Cupom já confirmado");
    EXPECT_EQ(reply->nuAutorizacao, "2024000123456789");
    EXPECT_EQ(reply->statusRecebimento, "R");
    ASSERT_EQ(reply->arrMedicamentoDTO.size(), 2u);
    EXPECT_EQ(Texts(*reply->arrMedicamentoDTO[0]), AuthorizerLine("7899095201484", "01R", "R"));
    EXPECT_EQ(Texts(*reply->arrMedicamentoDTO[1]), AuthorizerLine("7898331960390", "01R", "R"));
}

TEST_F(OperationsOverHttps, PesquisarAutorizacoes)
{
    // Needed in both directions here: the request's date is written with this zone's offset, and
    // the reply's times are converted to it. It must stay in force until the last FormatXsDateTime
    // below.
    testsupport::ScopedTimeZone zone("America/Sao_Paulo");
    PesquisaDTO pesquisa;
    // dataInicio and nuCnpjMatriz are left unset on purpose. The absent date is sent as nil
    // without a type, the unset string as an empty xsd:string.
    pesquisa.dataFim = At(2024, 5, 6, 23, 59, 59, 999);
    pesquisa.nuCnpj = "12345678000195";
    pesquisa.numeroPagina = 2;
    pesquisa.statusTransacao = "A";

    const auto reply = SearchAuthorizations(pesquisa, usuario, Options());

    const DecodedRequest r = Only("pesquisarAutorizacoes");
    EXPECT_EQ(Head(r.in0), "service:PesquisaDTO service:PesquisaDTO #1");
    EXPECT_EQ(Received(r.in0), (std::vector<std::string>{
                                   "dataFim xsd:dateTime [2024-05-06T23:59:59.999-03:00]",
                                   "dataInicio nil",
                                   "nuCnpj xsd:string [12345678000195]",
                                   "nuCnpjMatriz xsd:string []",
                                   "numeroPagina xsd:int [2]",
                                   "statusTransacao xsd:string [A]",
                               }));
    // The present date counts as object 2, the absent one not at all.
    ExpectCredentials(r.in1, "3");

    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->codigoRetorno, "00P");
    ASSERT_TRUE(reply->dataFim);
    // Dates are compared in their written form, which covers the milliseconds and the offset in
    // one check.
    EXPECT_EQ(soap::FormatXsDateTime(*reply->dataFim), "2024-05-06T23:59:59.999-03:00");
    // The nil date comes back as an absent value, not as some default time.
    EXPECT_FALSE(reply->dataInicio);
    EXPECT_EQ(reply->mensagemRetorno, "Pesquisa realizada.");
    EXPECT_EQ(reply->nuCnpj, "12345678000195");
    EXPECT_EQ(reply->nuCnpjMatriz, "");
    EXPECT_EQ(reply->numeroPagina, 2);
    EXPECT_EQ(reply->quantidadePaginas, 3);
    EXPECT_EQ(reply->statusTransacao, "A");
    EXPECT_EQ(reply->totalTransacoes, 42);
    EXPECT_EQ(reply->totalTransacoesPagina, 2);

    ASSERT_EQ(reply->arrItemPesquisaDTO.size(), 2u);
    // Refers into the reply, so reply has to outlive it. The size check above comes first because
    // the element is dereferenced at once.
    const ItemPesquisaDTO& first = *reply->arrItemPesquisaDTO[0];
    ASSERT_EQ(first.arrMedicamentoDTO.size(), 2u);
    EXPECT_EQ(Texts(*first.arrMedicamentoDTO[0]), AuthorizerLine("7899095201484", "00S", "R"));
    EXPECT_EQ(Texts(*first.arrMedicamentoDTO[1]), AuthorizerLine("7896004703398", "00S", "R"));
    EXPECT_EQ(first.coSolicitacaoFarmacia, "4711");
    // Times in UTC come back as local times.
    ASSERT_TRUE(first.dtAutorizacao);
    // The authorizer's 14:30:05.250 in UTC is three hours ahead of this zone, which gives
    // 11:30:05.250.
    EXPECT_EQ(soap::FormatXsDateTime(*first.dtAutorizacao), "2024-05-06T11:30:05.250-03:00");
    EXPECT_FALSE(first.dtRecebimento);
    ASSERT_TRUE(first.dtSolicitacao);
    // Whole seconds are still written with three decimals.
    EXPECT_EQ(soap::FormatXsDateTime(*first.dtSolicitacao), "2024-05-06T11:30:04.000-03:00");
    EXPECT_EQ(first.nuAutorizacao, testsupport::kNuAutorizacao);
    EXPECT_EQ(first.nuCpf, "55555555393");
    EXPECT_EQ(first.nuCrm, "12349");
    EXPECT_EQ(first.nuCupomFiscal, "815");
    EXPECT_EQ(first.sgUfCrm, "MG");

    // The second item has a receipt time where the first has none, so both the present and the
    // absent case are read within one reply.
    const ItemPesquisaDTO& second = *reply->arrItemPesquisaDTO[1];
    ASSERT_EQ(second.arrMedicamentoDTO.size(), 1u);
    EXPECT_EQ(second.arrMedicamentoDTO[0]->coCodigoBarra, "7898331960390");
    EXPECT_EQ(second.coSolicitacaoFarmacia, "4712");
    ASSERT_TRUE(second.dtRecebimento);
    EXPECT_EQ(soap::FormatXsDateTime(*second.dtRecebimento), "2024-05-06T12:01:00.000-03:00");
    EXPECT_EQ(second.nuAutorizacao, "2024000123456790");
    EXPECT_EQ(second.sgUfCrm, "SP");
}

TEST_F(OperationsOverHttps, ExecutarEstorno)
{
    EstornoDTO estorno;
    // Two of the line's properties are set. The full list below shows that the other fourteen are
    // sent all the same, numbers as 0 and strings as empty text.
    estorno.arrMedicamentoDTO.emplace_back(Line("7899095201484", 30));
    estorno.nuAutorizacao = "2024000123456789";
    estorno.nuCnpj = "12345678000195";

    const auto reply = ReverseSale(estorno, usuario, Options());

    const DecodedRequest r = Only("executarEstorno");
    EXPECT_EQ(Head(r.in0), "service:EstornoDTO service:EstornoDTO #1");
    EXPECT_EQ(Received(r.in0), (std::vector<std::string>{
                                   "arrMedicamentoDTO soapenc:Array service:MedicamentoDTO[1]",
                                   "nuAutorizacao xsd:string [2024000123456789]",
                                   "nuCnpj xsd:string [12345678000195]",
                               }));
    const auto& items = r.in0.Items("arrMedicamentoDTO");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Head(items[0]), "service:MedicamentoDTO service:MedicamentoDTO #2");
    EXPECT_EQ(Received(items[0]), (std::vector<std::string>{
                                      "coCodigoBarra xsd:string [7899095201484]",
                                      "dsUnidApresentacao xsd:string []",
                                      "inAutorizacaoEstorno xsd:string []",
                                      "inAutorizacaoMedicamento xsd:string []",
                                      "qtAutorizada xsd:double [0]",
                                      "qtDevolvida xsd:double [30]",
                                      "qtEstornada xsd:double [0]",
                                      "qtPrescrita xsd:double [0]",
                                      "qtSolicitada xsd:double [0]",
                                      "statusTransacao xsd:string []",
                                      "vlPrecoSubsidiadoMS xsd:double [0]",
                                      "vlPrecoSubsidiadoPaciente xsd:double [0]",
                                      "vlPrecoSubsidiadoPacientePosEstorno xsd:double [0]",
                                      "vlPrecoVenda xsd:double [0]",
                                      "vlrSubsidiadoMSPosEstorno xsd:double [0]",
                                      "vlrTotalVendaPosEstorno xsd:double [0]",
                                  }));
    ExpectCredentials(r.in1, "3");

    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->descMensagemErro, "Estorno realizado.");
    EXPECT_EQ(reply->inSituacaoEstorno, "00E");
    EXPECT_EQ(reply->nuEstorno, testsupport::kNuEstorno);
    ASSERT_EQ(reply->arrMedicamentoDTO.size(), 1u);
    // The reply's line has qtDevolvida 0 although 30 was sent, so here too the values are the
    // authorizer's.
    EXPECT_EQ(Texts(*reply->arrMedicamentoDTO[0]), AuthorizerLine("7899095201484", "00E", "E"));
}

// Sends the same fault under two HTTP statuses and expects two different exception types, which
// callers can tell apart by what they catch.
TEST_F(OperationsOverHttps, FaultEndsTheCallByItsHttpStatus)
{
    const std::string faultString = "br.gov.saude.autorizador.AutorizadorException: Usuário ou senha inválidos";
    const struct {
        int httpStatus;
        // Held by reference because type_info cannot be copied. The objects typeid yields last
        // until the program ends.
        const std::type_info& error;
        std::string message;
    } cases[] = {
        // The status line decides; the fault's own text is not read.
        {500, typeid(net::TransportError), "Internal Server Error (500) - '" + authorizer.Url() + "'"},
        {200, typeid(soap::ServiceFault), faultString},
    };
    EstornoDTO estorno;
    estorno.arrMedicamentoDTO.emplace_back(Line("7899095201484", 30));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.httpStatus);
        // Scripted anew in each round, since the HTTP status is part of the answer.
        authorizer.Script("executarEstorno", Answer::Fault(c.httpStatus, faultString));
        try {
            ReverseSale(estorno, usuario, Options());
            // Without this a call that returned normally would skip the catch block and the case
            // would pass unchecked.
            ADD_FAILURE() << "the call returned";
        } catch (const base::Error& e) {
            // typeid on the reference gives the exception's actual type, so the match is exact. A
            // class derived from the expected one would fail, though the catch would accept it.
            EXPECT_EQ(typeid(e), c.error);
            EXPECT_EQ(e.what(), c.message);
            // Null for the transport error, so the fault code is checked in the 200 case alone.
            if (const auto* fault = dynamic_cast<const soap::ServiceFault*>(&e)) {
                EXPECT_EQ(fault->FaultCode(), "soapenv:Server.userException");
            }
        }
    }
    // Two calls, two requests: a failed call is not repeated. That matters for a reversal, which
    // must not be sent twice unasked.
    EXPECT_EQ(authorizer.Requests().size(), 2u);
}

TEST_F(OperationsOverHttps, EachCallHandsItsRecordToTheFactorysObserver)
{
    const std::string faultString = "br.gov.saude.autorizador.AutorizadorException: Usuário ou senha inválidos";
    EstornoDTO estorno;
    estorno.arrMedicamentoDTO.emplace_back(Line("7899095201484", 30));
    std::vector<base::ExchangeRecord> records;
    // The lambda appends to records by reference, so records is declared first and outlives the
    // options. Both calls share these options and therefore the same observer.
    const ServiceOptions options = Options([&](const base::ExchangeRecord& r) { records.push_back(r); });

    // The first call runs with the authorizer's default answer and succeeds, the second is
    // scripted to fail. The checks below rely on that order: record 0 is the success, record 1 the
    // failure.
    ASSERT_TRUE(ReverseSale(estorno, usuario, options));
    authorizer.Script("executarEstorno", Answer::Fault(500, faultString));
    // The same text is expected twice, as the exception's message and as the error in the record.
    const std::string refused = "Internal Server Error (500) - '" + authorizer.Url() + "'";
    try {
        ReverseSale(estorno, usuario, options);
        ADD_FAILURE() << "the call returned";
    } catch (const net::TransportError& e) {
        EXPECT_EQ(e.what(), refused);
    }

    const auto raw = authorizer.Raw();
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(raw.size(), 2u);
    // Record i is paired with raw request i. This holds because the calls run one after the other.
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].method, "POST");
        EXPECT_EQ(records[i].url, authorizer.Url());
        // As sent, but for the two passwords.
        const auto sent = testsupport::DecodeSoapRequest(raw[i].body);
        // Both bodies are decoded and compared field by field, as the masked passwords keep the
        // raw texts from being equal.
        const auto recorded = testsupport::DecodeSoapRequest(records[i].requestBody);
        EXPECT_EQ(sent.in1.Text("senhaFarmacia"), "s3nha <&> \"F\"");
        // The mask has eight characters whatever the password's length, here 13 and 7, so the
        // record does not give the length away either.
        EXPECT_EQ(recorded.in1.Text("senhaFarmacia"), "********");
        EXPECT_EQ(recorded.in1.Text("senhaVendedor"), "********");
        EXPECT_EQ(recorded.in1.Text("usuarioFarmacia"), "farmácia01");
        EXPECT_EQ(recorded.in0.Items("arrMedicamentoDTO").size(), sent.in0.Items("arrMedicamentoDTO").size());
        // Filled in for the refused call too, as its TLS connection had been made before the
        // status arrived.
        EXPECT_FALSE(records[i].tlsVersion.empty());
    }
    EXPECT_EQ(records[0].statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(records[0].error, "");
    // The observer is handed a record even though the call itself ends in an exception.
    EXPECT_EQ(records[1].statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(records[1].error, refused);
    // The fault the status refused is in the record, for whoever shows it.
    try {
        // Parsing the recorded body with the ordinary reply reader raises the fault with its full
        // text, which shows that the body was kept although the call stopped at the status.
        soap::ReadReply<ConfirmacaoEstornoDTO>(records[1].responseBody);
        ADD_FAILURE() << "the fault was read as a reply";
    } catch (const soap::ServiceFault& fault) {
        EXPECT_EQ(fault.what(), faultString);
    }
}

TEST_F(OperationsOverHttps, NothingSurvivesACall)
{
    EstornoDTO estorno;
    estorno.arrMedicamentoDTO.emplace_back(Line("7899095201484", 30));
    estorno.nuAutorizacao = "2024000123456789";
    estorno.nuCnpj = "12345678000195";
    // The same options serve both calls, so any state kept in them would show up in the second
    // request.
    const ServiceOptions options = Options();

    const auto first = ReverseSale(estorno, usuario, options);
    const auto second = ReverseSale(estorno, usuario, options);

    // The same ids and prefixes, no connection kept for the second call.
    const auto raw = authorizer.Raw();
    ASSERT_EQ(raw.size(), 2u);
    // Byte for byte equality means the numbering starts again at 1 for each call. A counter
    // carried over would begin the second request at 4, after the record, its line and the
    // credentials.
    EXPECT_EQ(raw[0].body, raw[1].body);
    EXPECT_EQ(authorizer.Connections(), 2);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // The second reply is read in full as well, so the first call leaves nothing behind that
    // disturbs it.
    EXPECT_EQ(second->inSituacaoEstorno, "00E");
    // The records sent are the caller's, unchanged.
    ASSERT_EQ(estorno.arrMedicamentoDTO.size(), 1u);
    // The line is still there with its quantity, so a caller may send the same record again, as
    // this test does.
    EXPECT_EQ(estorno.arrMedicamentoDTO[0]->qtDevolvida, 30);
}

} // namespace
