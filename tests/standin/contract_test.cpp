// The contract's handler driven as the program drives it, over each kind of
// ledger: a whole sale, every rule that refuses, the order of the phases,
// the search, bodies that are no call, and calls from several threads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include "tests/standin/contract_calls.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace standintest;
using standin::HandledCall;

enum class LedgerKind { Memory, Sqlite };

class Contract : public ::testing::TestWithParam<LedgerKind> {
public: // the table of cases below calls them through a reference
    standin::ContractSettings Settings() const
    {
        standin::ContractSettings settings = TrialSettings();
        if (GetParam() == LedgerKind::Sqlite) settings.database = folder_.path() / "autorizador.db";
        return settings;
    }

    AutorizacaoDTO Grant(std::string requestCode = "4711", std::string cnpj = kCnpj)
    {
        AutorizacaoDTO granted = Call(*handler_, PreAuthorization(std::move(requestCode), std::move(cnpj)));
        EXPECT_EQ(granted.inAutorizacaoSolicitacao, "00S") << granted.descMensagemErro;
        return granted;
    }
    AutorizacaoDTO GrantConfirmed()
    {
        AutorizacaoDTO granted = Grant();
        EXPECT_EQ(Call(*handler_, Confirmation(granted)).inAutorizacaoSolicitacao, "00A");
        return granted;
    }
    AutorizacaoDTO GrantReceived()
    {
        AutorizacaoDTO granted = GrantConfirmed();
        EXPECT_EQ(Call(*handler_, Receipt(granted)).codigoRetorno, "00R");
        return granted;
    }
    AutorizacaoDTO GrantReversed()
    {
        AutorizacaoDTO granted = Grant();
        EXPECT_EQ(Call(*handler_, Reversal(granted.nuAutorizacao)).inSituacaoEstorno, "00E");
        return granted;
    }

    testsupport::TempDir folder_;
    std::unique_ptr<standin::CallHandler> handler_ = standin::MakeContractHandler(Settings());
};

INSTANTIATE_TEST_SUITE_P(EachLedger, Contract, ::testing::Values(LedgerKind::Memory, LedgerKind::Sqlite),
                         [](const auto& info) { return info.param == LedgerKind::Memory ? "Memory" : "Sqlite"; });

// The status code and message of the reply, wherever its operation keeps them.
std::pair<std::string, std::string> CodeAndMessage(const HandledCall& handled)
{
    const std::string& op = handled.summary.operation;
    const std::string& body = handled.answer.body;
    if (op == "executarSolicitacao") {
        const auto r = soap::ReadReply<AutorizacaoDTO>(body);
        return {r->inAutorizacaoSolicitacao, r->descMensagemErro};
    }
    if (op == "confirmarAutorizacao") {
        const auto r = soap::ReadReply<ConfirmacaoAutorizacaoDTO>(body);
        return {r->inAutorizacaoSolicitacao, r->descMensagemErro};
    }
    if (op == "confirmarRecebimento") {
        const auto r = soap::ReadReply<ConfirmacaoRecebimentoDTO>(body);
        return {r->codigoRetorno, r->mensagemRetorno};
    }
    if (op == "pesquisarAutorizacoes") {
        const auto r = soap::ReadReply<RetornoPesquisaDTO>(body);
        return {r->codigoRetorno, r->mensagemRetorno};
    }
    const auto r = soap::ReadReply<ConfirmacaoEstornoDTO>(body);
    return {r->inSituacaoEstorno, r->descMensagemErro};
}

TEST_P(Contract, AWholeSaleIsApprovedWithTheDocumentedAmounts)
{
    const AutorizacaoDTO granted = Grant();
    EXPECT_EQ(granted.nuAutorizacao.size(), 16u);
    EXPECT_EQ(granted.coSolicitacaoFarmacia, "4711");
    ASSERT_EQ(granted.arrMedicamentoDTO.size(), 1u);
    const MedicamentoDTO& line = *granted.arrMedicamentoDTO[0];
    EXPECT_EQ(line.coCodigoBarra, kBarcode);
    EXPECT_EQ(line.inAutorizacaoMedicamento, "00S");
    EXPECT_EQ(line.qtAutorizada, 30);
    // 30 × 0.99 = 29.70: the patient 10 %, the ministry the rest.
    EXPECT_DOUBLE_EQ(line.vlPrecoSubsidiadoPaciente, 2.97);
    EXPECT_DOUBLE_EQ(line.vlPrecoSubsidiadoMS, 26.73);
    EXPECT_DOUBLE_EQ(line.vlPrecoVenda, 0.99);

    const ConfirmacaoAutorizacaoDTO confirmed = Call(*handler_, Confirmation(granted));
    EXPECT_EQ(confirmed.inAutorizacaoSolicitacao, "00A");
    EXPECT_EQ(confirmed.nuAutorizacao, granted.nuAutorizacao);
    EXPECT_EQ(confirmed.nuCupomFiscal, "815");

    const ConfirmacaoRecebimentoDTO received = Call(*handler_, Receipt(granted));
    EXPECT_EQ(received.codigoRetorno, "00R") << received.mensagemRetorno;
    EXPECT_EQ(received.cupomVinculado, "815");

    const ConfirmacaoEstornoDTO reversed = Call(*handler_, Reversal(granted.nuAutorizacao));
    EXPECT_EQ(reversed.inSituacaoEstorno, "00E") << reversed.descMensagemErro;
    EXPECT_EQ(reversed.nuEstorno.size(), 16u);
    EXPECT_NE(reversed.nuEstorno, granted.nuAutorizacao);
    ASSERT_EQ(reversed.arrMedicamentoDTO.size(), 1u);
    EXPECT_EQ(reversed.arrMedicamentoDTO[0]->qtEstornada, 30);
    EXPECT_EQ(reversed.arrMedicamentoDTO[0]->vlrTotalVendaPosEstorno, 0);
}

TEST_P(Contract, TheSummarySaysWhatTheCallWasWithoutThePasswords)
{
    const AutorizacaoDTO granted = Grant();
    const HandledCall handled = Handle(*handler_, Confirmation(granted));
    EXPECT_EQ(handled.summary.operation, "confirmarAutorizacao");
    EXPECT_EQ(handled.summary.cnpj, kCnpj); // the authorization's: the request carries none
    EXPECT_EQ(handled.summary.authorization, granted.nuAutorizacao);
    EXPECT_EQ(handled.summary.result, "00A");
    EXPECT_NE(handled.summary.recordedRequest.find("<nuCupomFiscal xsi:type=\"xsd:string\">815<"), std::string::npos)
        << handled.summary.recordedRequest;
    EXPECT_EQ(handled.summary.recordedRequest.find(standin::Trial().accounts.pharmacyPassword), std::string::npos);
    EXPECT_EQ(handled.summary.recordedRequest.find(standin::Trial().accounts.sellerPassword), std::string::npos);
}

TEST_P(Contract, WithoutARecordOfTheExchangesNoCopyOfTheRequestIsMade)
{
    standin::ContractSettings settings = Settings();
    settings.copyRequests = false;
    const auto handler = standin::MakeContractHandler(settings);
    const HandledCall handled = Handle(*handler, PreAuthorization("4711", kCnpj));
    EXPECT_EQ(handled.summary.result, "00S") << handled.summary.message;
    EXPECT_EQ(handled.summary.operation, "executarSolicitacao");
    EXPECT_EQ(handled.summary.cnpj, kCnpj);
    EXPECT_TRUE(handled.summary.recordedRequest.empty()) << handled.summary.recordedRequest;
}

TEST_P(Contract, EachRuleRefusesWithItsOwnCode)
{
    using Mutation = std::function<HandledCall(Contract&)>;
    auto user = [](auto change) {
        UsuarioFarmaciaDTO u = TrialCredentials();
        change(u);
        return u;
    };
    auto request = [](auto change) {
        SolicitacaoDTO r = PreAuthorization();
        change(r);
        return r;
    };
    auto line = [request](auto change) {
        return request([change](SolicitacaoDTO& r) { change(*r.arrMedicamentoDTO[0]); });
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* rule;
        const char* code;
        Mutation call;
    } cases[] = {
        {"pharmacy login", "10S",
         [&](Contract& c) { return Handle(*c.handler_, PreAuthorization(), user([](auto& u) { u.usuarioFarmacia = "outra"; })); }},
        {"pharmacy password", "10A",
         [&](Contract& c) {
             return Handle(*c.handler_, Confirmation(c.Grant()), user([](auto& u) { u.senhaFarmacia = "errada"; }));
         }},
        {"seller CPF not the configured one", "11R",
         [&](Contract& c) {
             return Handle(*c.handler_, Receipt(c.GrantConfirmed()), user([](auto& u) { u.usuarioVendedor = kBuyerCpf; }));
         }},
        {"seller password", "12E",
         [&](Contract& c) {
             return Handle(*c.handler_, Reversal(c.Grant().nuAutorizacao), user([](auto& u) { u.senhaVendedor = ""; }));
         }},
        {"credentials of a search", "10P",
         [&](Contract& c) { return Handle(*c.handler_, Search(), user([](auto& u) { u.senhaFarmacia = ""; })); }},
        {"CNPJ check digits", "13S",
         [&](Contract& c) { return Handle(*c.handler_, request([](auto& r) { r.nuCnpj = "12345678000196"; })); }},
        {"CNPJ all one digit", "13S",
         [&](Contract& c) { return Handle(*c.handler_, request([](auto& r) { r.nuCnpj = "11111111111111"; })); }},
        {"request code missing", "20S",
         [&](Contract& c) { return Handle(*c.handler_, request([](auto& r) { r.coSolicitacaoFarmacia = ""; })); }},
        {"request code not digits", "20S",
         [&](Contract& c) { return Handle(*c.handler_, request([](auto& r) { r.coSolicitacaoFarmacia = "12a"; })); }},
        {"buyer CPF", "21S",
         [&](Contract& c) { return Handle(*c.handler_, request([](auto& r) { r.nuCpf = "55555555390"; })); }},
        {"CRM missing", "22S", [&](Contract& c) { return Handle(*c.handler_, request([](auto& r) { r.nuCrm = ""; })); }},
        {"CRM state unknown", "22S",
         [&](Contract& c) { return Handle(*c.handler_, request([](auto& r) { r.sgUfCrm = "XX"; })); }},
        {"prescription date missing", "23S",
         [&](Contract& c) { return Handle(*c.handler_, request([](auto& r) { r.dtEmissaoReceita.reset(); })); }},
        {"prescription date to come", "23S",
         [&](Contract& c) {
             return Handle(*c.handler_, request([](auto& r) { *r.dtEmissaoReceita += std::chrono::days{3}; }));
         }},
        {"no medicine", "24S",
         [&](Contract& c) { return Handle(*c.handler_, request([](auto& r) { r.arrMedicamentoDTO.clear(); })); }},
        {"a nil medicine", "24S",
         [&](Contract& c) { return Handle(*c.handler_, request([](auto& r) { r.arrMedicamentoDTO.emplace_back(); })); }},
        {"barcode check digit", "25S",
         [&](Contract& c) { return Handle(*c.handler_, line([](auto& l) { l.coCodigoBarra = "7899095201485"; })); }},
        {"barcode too short", "25S",
         [&](Contract& c) { return Handle(*c.handler_, line([](auto& l) { l.coCodigoBarra = "789909"; })); }},
        {"quantity zero", "26S", [&](Contract& c) { return Handle(*c.handler_, line([](auto& l) { l.qtSolicitada = 0; })); }},
        {"quantity a fraction", "26S",
         [&](Contract& c) { return Handle(*c.handler_, line([](auto& l) { l.qtSolicitada = 1.5; })); }},
        {"prescribed negative", "26S",
         [&](Contract& c) { return Handle(*c.handler_, line([](auto& l) { l.qtPrescrita = -1; })); }},
        {"quantity not a number", "26S",
         [&](Contract& c) { return Handle(*c.handler_, line([nan](auto& l) { l.qtSolicitada = nan; })); }},
        {"price zero", "27S", [&](Contract& c) { return Handle(*c.handler_, line([](auto& l) { l.vlPrecoVenda = 0; })); }},
        {"price below a cent", "27S",
         [&](Contract& c) { return Handle(*c.handler_, line([](auto& l) { l.vlPrecoVenda = 0.999; })); }},
        {"price too high", "27S",
         [&](Contract& c) { return Handle(*c.handler_, line([](auto& l) { l.vlPrecoVenda = 1e6; })); }},
        {"medicine twice", "28S",
         [&](Contract& c) {
             return Handle(*c.handler_, request([](auto& r) { r.arrMedicamentoDTO.push_back(r.arrMedicamentoDTO[0]); }));
         }},
        {"confirming an unknown number", "30A",
         [&](Contract& c) {
             AutorizacaoDTO granted = c.Grant();
             granted.nuAutorizacao = "2026999999999999";
             return Handle(*c.handler_, Confirmation(granted));
         }},
        {"confirming with another request code", "31A",
         [&](Contract& c) {
             AutorizacaoDTO granted = c.Grant();
             granted.coSolicitacaoFarmacia = "4712";
             return Handle(*c.handler_, Confirmation(granted));
         }},
        {"confirming without a coupon", "32A",
         [&](Contract& c) { return Handle(*c.handler_, Confirmation(c.Grant(), "")); }},
        {"confirming with a coupon not digits", "32A",
         [&](Contract& c) { return Handle(*c.handler_, Confirmation(c.Grant(), "C-815")); }},
        {"confirming again with another coupon", "33A",
         [&](Contract& c) { return Handle(*c.handler_, Confirmation(c.GrantConfirmed(), "816")); }},
        {"confirming a reversed one", "44A",
         [&](Contract& c) { return Handle(*c.handler_, Confirmation(c.GrantReversed())); }},
        {"receipt of an unknown number", "30R",
         [&](Contract& c) {
             AutorizacaoDTO granted = c.GrantConfirmed();
             granted.nuAutorizacao += "0";
             return Handle(*c.handler_, Receipt(granted));
         }},
        {"receipt before the confirmation", "40R", [&](Contract& c) { return Handle(*c.handler_, Receipt(c.Grant())); }},
        {"receipt with another coupon", "35R",
         [&](Contract& c) { return Handle(*c.handler_, Receipt(c.GrantConfirmed(), "816")); }},
        {"receipt of another quantity", "36R",
         [&](Contract& c) {
             RecebimentoDTO receipt = Receipt(c.GrantConfirmed());
             receipt.arrMedicamentoDTO[0]->qtAutorizada = 29;
             return Handle(*c.handler_, receipt);
         }},
        {"receipt of other amounts", "36R",
         [&](Contract& c) {
             RecebimentoDTO receipt = Receipt(c.GrantConfirmed());
             receipt.arrMedicamentoDTO[0]->vlPrecoSubsidiadoMS += 0.01;
             return Handle(*c.handler_, receipt);
         }},
        {"receipt of another medicine", "36R",
         [&](Contract& c) {
             RecebimentoDTO receipt = Receipt(c.GrantConfirmed());
             receipt.arrMedicamentoDTO[0]->coCodigoBarra = kOtherBarcode;
             return Handle(*c.handler_, receipt);
         }},
        {"receipt twice", "41R", [&](Contract& c) { return Handle(*c.handler_, Receipt(c.GrantReceived())); }},
        {"receipt of a reversed one", "44R",
         [&](Contract& c) {
             const AutorizacaoDTO granted = c.GrantConfirmed();
             Call(*c.handler_, Reversal(granted.nuAutorizacao));
             return Handle(*c.handler_, Receipt(granted));
         }},
        {"reversal with a bad CNPJ", "13E",
         [&](Contract& c) { return Handle(*c.handler_, Reversal(c.Grant().nuAutorizacao, "1234567800019")); }},
        {"reversal of an unknown number", "30E",
         [&](Contract& c) { return Handle(*c.handler_, Reversal("2026000000009999")); }},
        {"reversal from another pharmacy", "37E",
         [&](Contract& c) { return Handle(*c.handler_, Reversal(c.Grant().nuAutorizacao, kOtherCnpj)); }},
        {"reversal twice", "44E",
         [&](Contract& c) { return Handle(*c.handler_, Reversal(c.GrantReversed().nuAutorizacao)); }},
        {"reversal returning more than granted", "38E",
         [&](Contract& c) { return Handle(*c.handler_, Reversal(c.Grant().nuAutorizacao, kCnpj, 31)); }},
        {"reversal returning nothing", "38E",
         [&](Contract& c) { return Handle(*c.handler_, Reversal(c.Grant().nuAutorizacao, kCnpj, 0)); }},
        {"reversal of another medicine", "38E",
         [&](Contract& c) {
             EstornoDTO reversal = Reversal(c.Grant().nuAutorizacao);
             reversal.arrMedicamentoDTO[0]->coCodigoBarra = kOtherBarcode;
             return Handle(*c.handler_, reversal);
         }},
        {"search with a bad CNPJ", "13P", [&](Contract& c) { return Handle(*c.handler_, Search(1, "123")); }},
        {"search without a period", "50P",
         [&](Contract& c) {
             PesquisaDTO search = Search();
             search.dataFim.reset();
             return Handle(*c.handler_, search);
         }},
        {"search with the period inverted", "50P",
         [&](Contract& c) {
             PesquisaDTO search = Search();
             std::swap(search.dataInicio, search.dataFim);
             return Handle(*c.handler_, search);
         }},
        {"search of a page before the first", "51P", [&](Contract& c) { return Handle(*c.handler_, Search(-1)); }},
        {"search of a page past the last", "51P", [&](Contract& c) { return Handle(*c.handler_, Search(1000)); }},
        {"search of an unknown state", "52P",
         [&](Contract& c) {
             PesquisaDTO search = Search();
             search.statusTransacao = "X";
             return Handle(*c.handler_, search);
         }},
    };
    for (const auto& c : cases) {
        const HandledCall handled = c.call(*this);
        ASSERT_EQ(handled.answer.status, 200) << c.rule << ": " << handled.answer.body;
        const auto [code, message] = CodeAndMessage(handled);
        EXPECT_EQ(code, c.code) << c.rule << ": " << message;
        EXPECT_EQ(handled.summary.result, c.code) << c.rule;
        EXPECT_FALSE(message.empty()) << c.rule;
    }
}

TEST_P(Contract, ARefusedPreAuthorizationGrantsNothingAndItsLinesSayTheCode)
{
    SolicitacaoDTO request = PreAuthorization();
    request.nuCpf = "55555555390";
    const AutorizacaoDTO refused = Call(*handler_, request);
    EXPECT_EQ(refused.inAutorizacaoSolicitacao, "21S");
    EXPECT_EQ(refused.nuAutorizacao, "");
    // The program shows "message - line status".
    ASSERT_EQ(refused.arrMedicamentoDTO.size(), 1u);
    EXPECT_EQ(refused.arrMedicamentoDTO[0]->inAutorizacaoMedicamento, "21S");
    EXPECT_EQ(Call(*handler_, Search()).totalTransacoes, 0);
}

TEST_P(Contract, ARefusalLeavesTheAuthorizationWhereItWas)
{
    const AutorizacaoDTO granted = GrantConfirmed();
    EXPECT_EQ(Call(*handler_, Receipt(granted, "816")).codigoRetorno, "35R");
    EXPECT_EQ(Call(*handler_, Reversal(granted.nuAutorizacao, kOtherCnpj)).inSituacaoEstorno, "37E");
    EXPECT_EQ(Call(*handler_, Receipt(granted)).codigoRetorno, "00R");
    EXPECT_EQ(Call(*handler_, Reversal(granted.nuAutorizacao)).inSituacaoEstorno, "00E");
}

TEST_P(Contract, TheSameConfirmationAgainIsAlreadyConfirmed)
{
    const AutorizacaoDTO granted = GrantConfirmed();
    const ConfirmacaoAutorizacaoDTO again = Call(*handler_, Confirmation(granted));
    EXPECT_EQ(again.inAutorizacaoSolicitacao, "42A") << again.descMensagemErro;
    EXPECT_EQ(Call(*handler_, Receipt(granted)).codigoRetorno, "00R");
    EXPECT_EQ(Call(*handler_, Confirmation(granted)).inAutorizacaoSolicitacao, "42A");
}

TEST_P(Contract, AReversalTakesAnOpenSaleAtAnyStep)
{
    EXPECT_EQ(Call(*handler_, Reversal(Grant().nuAutorizacao)).inSituacaoEstorno, "00E");
    EXPECT_EQ(Call(*handler_, Reversal(GrantConfirmed().nuAutorizacao)).inSituacaoEstorno, "00E");
    EXPECT_EQ(Call(*handler_, Reversal(GrantReceived().nuAutorizacao)).inSituacaoEstorno, "00E");
    const ConfirmacaoEstornoDTO partial = Call(*handler_, Reversal(Grant().nuAutorizacao, kCnpj, 10));
    EXPECT_EQ(partial.inSituacaoEstorno, "01E");
    // 20 left of 30 at 0.99: 19.80, of which the patient pays 1.98.
    EXPECT_DOUBLE_EQ(partial.arrMedicamentoDTO[0]->vlrTotalVendaPosEstorno, 19.80);
    EXPECT_DOUBLE_EQ(partial.arrMedicamentoDTO[0]->vlPrecoSubsidiadoPacientePosEstorno, 1.98);
    EXPECT_DOUBLE_EQ(partial.arrMedicamentoDTO[0]->vlrSubsidiadoMSPosEstorno, 17.82);
}

TEST_P(Contract, TheSellerMayBeAnyValidCpfWhenNoneIsConfigured)
{
    standin::ContractSettings settings = Settings();
    settings.accounts.sellerCpf.clear();
    settings.database.reset();
    const auto handler = standin::MakeContractHandler(settings);
    UsuarioFarmaciaDTO user = TrialCredentials();
    user.usuarioVendedor = kBuyerCpf;
    EXPECT_EQ(Call(*handler, PreAuthorization(), user).inAutorizacaoSolicitacao, "00S");
    user.usuarioVendedor = "55555555390";
    EXPECT_EQ(Call(*handler, PreAuthorization(), user).inAutorizacaoSolicitacao, "11S");
}

TEST_P(Contract, TheSearchListsAPharmacysAuthorizationsByPage)
{
    std::vector<std::string> numbers;
    for (int i = 0; i < 12; ++i) numbers.push_back(Grant(std::to_string(100 + i)).nuAutorizacao);
    Grant("900", kOtherCnpj);
    Call(*handler_, Confirmation(Call(*handler_, PreAuthorization("901"))));

    const RetornoPesquisaDTO first = Call(*handler_, Search(1));
    EXPECT_EQ(first.codigoRetorno, "00P");
    EXPECT_EQ(first.totalTransacoes, 13);
    EXPECT_EQ(first.quantidadePaginas, 2);
    EXPECT_EQ(first.numeroPagina, 1);
    EXPECT_EQ(first.totalTransacoesPagina, 10);
    ASSERT_EQ(first.arrItemPesquisaDTO.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(first.arrItemPesquisaDTO[i]->nuAutorizacao, numbers[i]);
    const ItemPesquisaDTO& hit = *first.arrItemPesquisaDTO[0];
    EXPECT_EQ(hit.coSolicitacaoFarmacia, "100");
    EXPECT_EQ(hit.nuCpf, kBuyerCpf);
    EXPECT_EQ(hit.nuCrm, "12349");
    EXPECT_EQ(hit.sgUfCrm, "MG");
    EXPECT_TRUE(hit.dtSolicitacao);
    EXPECT_FALSE(hit.dtAutorizacao);
    ASSERT_EQ(hit.arrMedicamentoDTO.size(), 1u);
    EXPECT_EQ(hit.arrMedicamentoDTO[0]->statusTransacao, "S");

    const RetornoPesquisaDTO second = Call(*handler_, Search(2));
    EXPECT_EQ(second.totalTransacoesPagina, 3);
    ASSERT_EQ(second.arrItemPesquisaDTO.size(), 3u);
    const ItemPesquisaDTO& confirmed = *second.arrItemPesquisaDTO[2];
    EXPECT_EQ(confirmed.coSolicitacaoFarmacia, "901");
    EXPECT_EQ(confirmed.nuCupomFiscal, "815");
    EXPECT_TRUE(confirmed.dtAutorizacao);

    // Page 0 reads as the first, as the service's int default.
    EXPECT_EQ(Call(*handler_, Search(0)).numeroPagina, 1);

    PesquisaDTO byState = Search();
    byState.statusTransacao = "A";
    const RetornoPesquisaDTO confirmedOnly = Call(*handler_, byState);
    EXPECT_EQ(confirmedOnly.totalTransacoes, 1);
    EXPECT_EQ(confirmedOnly.statusTransacao, "A");

    EXPECT_EQ(Call(*handler_, Search(1, kOtherCnpj)).totalTransacoes, 1);

    PesquisaDTO past = Search();
    *past.dataInicio -= std::chrono::days{30};
    *past.dataFim -= std::chrono::days{1};
    const RetornoPesquisaDTO none = Call(*handler_, past);
    EXPECT_EQ(none.codigoRetorno, "00P");
    EXPECT_EQ(none.totalTransacoes, 0);
    EXPECT_EQ(none.quantidadePaginas, 0);
    EXPECT_TRUE(none.arrItemPesquisaDTO.empty());
}

// As the lenient reading (--tolerante) refuses them; the strict reading's
// refusals are the service stack's own (stack_reading_test.cpp).
TEST_P(Contract, ABodyThatIsNoCallGetsAClientFault)
{
    standin::ContractSettings settings = Settings();
    settings.reading = Strictness::Lenient;
    const std::unique_ptr<standin::CallHandler> handler = standin::MakeContractHandler(settings);
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
        "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]><lolz>&lol2;</lolz>";
    std::string missing = soap::WriteRequest("confirmarAutorizacao", ServiceNamespace, Confirmation(AutorizacaoDTO{}),
                                             TrialCredentials())
                              .wire;
    missing.replace(missing.find("<in1"), 4, "<in9");
    const struct {
        const char* name;
        std::string body;
        const char* operation;
    } cases[] = {
        {"not XML", "<html>oops", ""},
        {"empty", "", ""},
        {"a billion laughs", laughs, ""},
        {"an unknown operation",
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
         "<ns1:cancelarTudo xmlns:ns1=\"http://service.datasus.org/\"/></soapenv:Body></soapenv:Envelope>",
         "cancelarTudo"},
        {"credentials missing", missing, "confirmarAutorizacao"},
    };
    for (const auto& c : cases) {
        const HandledCall handled = handler->Handle(c.body);
        EXPECT_EQ(handled.answer.kind, standin::HttpAnswer::Kind::Reply) << c.name;
        EXPECT_EQ(handled.answer.status, 500) << c.name;
        EXPECT_EQ(handled.summary.result, "fault") << c.name;
        EXPECT_EQ(handled.summary.operation, c.operation) << c.name;
        try {
            soap::ReadReply<AutorizacaoDTO>(handled.answer.body);
            ADD_FAILURE() << c.name << ": no fault";
        } catch (const soap::ServiceFault& fault) {
            EXPECT_EQ(fault.FaultCode(), "soapenv:Client") << c.name;
            EXPECT_NE(std::string(fault.what()).find("Requisição inválida"), std::string::npos) << fault.what();
        }
    }
}

TEST_P(Contract, CallsFromSeveralThreadsEachGetTheirOwnAuthorization)
{
    constexpr int kThreads = 8;
    constexpr int kSales = 25;
    std::vector<std::vector<std::string>> granted(kThreads);
    std::vector<std::string> failures(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                try {
                    for (int i = 0; i < kSales; ++i) {
                        const AutorizacaoDTO sale = Call(*handler_, PreAuthorization(std::to_string(t * 1000 + i)));
                        if (sale.inAutorizacaoSolicitacao != "00S") throw std::runtime_error(sale.descMensagemErro);
                        if (Call(*handler_, Confirmation(sale)).inAutorizacaoSolicitacao != "00A")
                            throw std::runtime_error("confirmation refused");
                        if (Call(*handler_, Receipt(sale)).codigoRetorno != "00R")
                            throw std::runtime_error("receipt refused");
                        granted[t].push_back(sale.nuAutorizacao);
                    }
                } catch (const std::exception& e) {
                    failures[t] = e.what();
                }
            });
    }
    std::set<std::string> distinct;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], "") << "thread " << t;
        distinct.insert(granted[t].begin(), granted[t].end());
    }
    EXPECT_EQ(distinct.size(), std::size_t{kThreads * kSales});
    PesquisaDTO received = Search();
    received.statusTransacao = "R";
    EXPECT_EQ(Call(*handler_, received).totalTransacoes, kThreads * kSales);
}

// Every thread reverses every sale at once: each is reversed exactly once,
// the others told it already was, and no reversal's number is given twice.
TEST_P(Contract, ReversalsRacingOnTheSameSalesTakeEachOnce)
{
    constexpr int kThreads = 8;
    constexpr int kSales = 20;
    std::vector<std::string> sales;
    for (int i = 0; i < kSales; ++i) sales.push_back(Grant(std::to_string(i + 1)).nuAutorizacao);
    std::vector<std::map<std::string, int>> codes(kThreads);
    std::vector<std::vector<std::string>> reversals(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (const std::string& sale : sales) {
                    const ConfirmacaoEstornoDTO reversed = Call(*handler_, Reversal(sale));
                    ++codes[t][reversed.inSituacaoEstorno];
                    if (reversed.inSituacaoEstorno == "00E") reversals[t].push_back(reversed.nuEstorno);
                }
            });
    }
    std::map<std::string, int> all;
    std::set<std::string> distinct;
    for (int t = 0; t < kThreads; ++t) {
        for (const auto& [code, count] : codes[t]) all[code] += count;
        distinct.insert(reversals[t].begin(), reversals[t].end());
    }
    EXPECT_EQ(all, (std::map<std::string, int>{{"00E", kSales}, {"44E", (kThreads - 1) * kSales}}));
    EXPECT_EQ(distinct.size(), std::size_t{kSales});
    PesquisaDTO reversed = Search();
    reversed.statusTransacao = "E";
    EXPECT_EQ(Call(*handler_, reversed).totalTransacoes, kSales);
}

} // namespace
