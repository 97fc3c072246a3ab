// The phases' rows against a scripted contract: which proxy each asks for,
// the records it builds from the run state, how it judges the reply and what
// it carries into the run state. The same phases run
// over real HTTPS in the end-to-end suite.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "base/local_time.h"
#include "core/run/phases.h"
#include "soap/xs_date_time.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace authorizer;
using quintaro::Currency;
using quintaro::Phase;

// What one service call was asked for, copied from its ServiceOptions. Asked fills it by position,
// so a change in the order of these members has to be made there too.
struct FactoryCall {
    bool homologation, ssl2, ssl3, tls1, tls11, tls12, tls13, wsdl;
    std::string addr;
};

// Answers each operation with the reply the test scripted, and keeps what it
// was sent.
class ScriptedPhaseService {
public:
    // Each reply serves one call: the operation hands it out and leaves this empty, so a phase
    // that runs again without a new reply gets none.
    std::optional<AutorizacaoDTO> autorizacao;
    std::optional<ConfirmacaoAutorizacaoDTO> confirmacao;
    std::optional<ConfirmacaoRecebimentoDTO> recebimento;
    std::optional<ConfirmacaoEstornoDTO> estorno;

    // The operations share these and overwrite only what their own request carries. A value may
    // therefore come from an earlier phase, so a test reads it right after the phase it is about.
    std::string sentEmissao, sentDna, sentCoSolicitacao, sentCnpj, sentCpf, sentCrm, sentUf;
    std::vector<std::string> sentCredentials;
    std::vector<double> sentLine; // qtAutorizada, qtDevolvida, qtPrescrita, qtSolicitada, MS, Paciente, PrecoVenda
    std::string sentBarcode, sentAutorizacao, sentCupom;
    std::size_t sentLines = 0;

    std::optional<AutorizacaoDTO> RequestAuthorization(const SolicitacaoDTO& request, const UsuarioFarmaciaDTO& in1)
    {
        const SolicitacaoDTO* in0 = &request;
        Keep(in1);
        KeepLines(in0->arrMedicamentoDTO);
        // Formatted as xs:dateTime, so that comparing the text also checks the offset from UTC. A
        // request without a date shows up as nil.
        sentEmissao = in0->dtEmissaoReceita ? soap::FormatXsDateTime(*in0->dtEmissaoReceita) : "nil";
        sentDna = in0->dnaEstacao;
        sentCoSolicitacao = in0->coSolicitacaoFarmacia;
        sentCnpj = in0->nuCnpj;
        sentCpf = in0->nuCpf;
        sentCrm = in0->nuCrm;
        sentUf = in0->sgUfCrm;
        return std::exchange(autorizacao, std::nullopt);
    }
    std::optional<ConfirmacaoAutorizacaoDTO> ConfirmAuthorization(const ConfirmacaoDTO& confirmation,
                                                                  const UsuarioFarmaciaDTO& in1)
    {
        // A confirmation has no medicine lines, so the line fields keep what an earlier operation
        // left in them.
        const ConfirmacaoDTO* in0 = &confirmation;
        Keep(in1);
        sentCoSolicitacao = in0->coSolicitacaoFarmacia;
        sentAutorizacao = in0->nuAutorizacao;
        sentCupom = in0->nuCupomFiscal;
        return std::exchange(confirmacao, std::nullopt);
    }
    std::optional<ConfirmacaoRecebimentoDTO> ConfirmReceipt(const RecebimentoDTO& receipt, const UsuarioFarmaciaDTO& in1)
    {
        const RecebimentoDTO* in0 = &receipt;
        Keep(in1);
        KeepLines(in0->arrMedicamentoDTO);
        sentAutorizacao = in0->nuAutorizacao;
        sentCupom = in0->nuCupomFiscal;
        return std::exchange(recebimento, std::nullopt);
    }
    std::optional<ConfirmacaoEstornoDTO> ReverseSale(const EstornoDTO& reversal, const UsuarioFarmaciaDTO& in1)
    {
        const EstornoDTO* in0 = &reversal;
        Keep(in1);
        KeepLines(in0->arrMedicamentoDTO);
        sentAutorizacao = in0->nuAutorizacao;
        sentCnpj = in0->nuCnpj;
        return std::exchange(estorno, std::nullopt);
    }

private:
    void Keep(const UsuarioFarmaciaDTO& u)
    {
        // Pharmacy before seller, login before password; the tests compare the whole list in this
        // order.
        sentCredentials = {u.usuarioFarmacia, u.senhaFarmacia, u.usuarioVendedor, u.senhaVendedor};
    }
    // Keeps the first line only and needs at least one, with a record in it. The count is kept
    // beside it so that a test can tell when more were sent.
    void KeepLines(const ArrayOfMedicamentoDTO& lines)
    {
        sentLines = lines.size();
        const MedicamentoDTO& m = *lines[0];
        sentBarcode = m.coCodigoBarra;
        sentLine = {m.qtAutorizada,        m.qtDevolvida,          m.qtPrescrita, m.qtSolicitada,
                    m.vlPrecoSubsidiadoMS, m.vlPrecoSubsidiadoPaciente, m.vlPrecoVenda};
    }
};

// Gives the phases an environment made of lambdas that note each call and pass it on to the
// scripted service. A test scripts a reply, sets the run state, runs a phase, and then looks at
// what was sent, the messages and the new state.
class Phases : public ::testing::Test {
protected:
    Phases()
    {
        env.service = {
            [this](const SolicitacaoDTO& r, const UsuarioFarmaciaDTO& u, const ServiceOptions& o) {
                // Noted before the reply is fetched, so a call that gets no reply is counted as
                // well.
                Asked(o);
                return servico->RequestAuthorization(r, u);
            },
            [this](const ConfirmacaoDTO& r, const UsuarioFarmaciaDTO& u, const ServiceOptions& o) {
                Asked(o);
                return servico->ConfirmAuthorization(r, u);
            },
            [this](const RecebimentoDTO& r, const UsuarioFarmaciaDTO& u, const ServiceOptions& o) {
                Asked(o);
                return servico->ConfirmReceipt(r, u);
            },
            [this](const EstornoDTO& r, const UsuarioFarmaciaDTO& u, const ServiceOptions& o) {
                Asked(o);
                return servico->ReverseSale(r, u);
            },
        };
        // Returns a fixed text and keeps the arguments, so the tests can check both what the
        // station query was given and that its answer reaches the request.
        env.stationDna = [this](const quintaro::StationDnaQuery& query) {
            dnaArgs = {query.cnpj, query.cpf, query.crm, query.uf, query.prescriptionDate};
            return std::string("DNA-1234");
        };
        // A fixed day, so the expected dates hold whenever the tests run. Day and month differ,
        // which shows up a swapped order.
        env.today = std::chrono::local_days{std::chrono::year{2024} / 3 / 5};
        env.cnpjDigits = "12345678000195";
        env.choices.buyerCpf = "55555555393";
        env.choices.barcode = "7899095201484";
        // Only one version is chosen here, so a test can tell a phase that follows the choice from
        // one that allows more.
        env.choices.tlsVersions = {tls::Version::TLS12};
        state.requestNumber = 42;
    }

    // Runs a phase's row; a refusal's message is kept where the message box
    // of old put it.
    bool Run(Phase phase)
    {
        // An exception passes straight through, so an error is never kept as a refusal.
        const quintaro::PhaseResult result = quintaro::RowOf(phase).run(env, cred, state);
        // Kept even when it is empty, so the number of messages is the number of refusals.
        if (!result.approved) messages.push_back(result.refusal);
        return result.approved;
    }

    // The sale phase 1 left open, as the reversal reads it.
    void Open(const std::string& authorization, const std::string& barcode)
    {
        // Starts from a fresh record, so nothing of an earlier sale remains; the fields not set
        // below have their defaults.
        state.open.emplace();
        state.open->authorization = authorization;
        state.open->barcode = barcode;
    }

    void Asked(const ServiceOptions& o)
    {
        const auto has = [&](tls::Version v) { return o.protocols.Contains(v); };
        // SSL 2 to TLS 1.3 in rising order between homologation and the description flag, as
        // FactoryCall declares them.
        calls.push_back({o.homologation, has(tls::Version::SSL2), has(tls::Version::SSL3), has(tls::Version::TLS10),
                         has(tls::Version::TLS11), has(tls::Version::TLS12), has(tls::Version::TLS13), o.useDescription, o.address});
    }

    // An authorization reply that differs between tests only in status, message and whether it has
    // a medicine line. The line's own status is N, which a refusal appends to the message after a
    // dash.
    static AutorizacaoDTO Autorizacao(const char* status, const char* desc = "", bool withLine = true)
    {
        AutorizacaoDTO r;
        r.inAutorizacaoSolicitacao = status;
        r.descMensagemErro = desc;
        r.nuAutorizacao = "987654";
        if (withLine) {
            MedicamentoDTO m;
            m.inAutorizacaoMedicamento = "N";
            m.qtAutorizada = 30;
            m.vlPrecoSubsidiadoPaciente = 0.99;
            m.vlPrecoSubsidiadoMS = 12.34;
            r.arrMedicamentoDTO.emplace_back(m);
        }
        return r;
    }

    std::shared_ptr<ScriptedPhaseService> servico = std::make_shared<ScriptedPhaseService>();
    quintaro::PhaseEnvironment env;
    quintaro::RunState state;
    // The CNPJ is empty here on purpose of the checks below: the one that is sent comes from
    // env.cnpjDigits.
    quintaro::Credentials cred{
        .cnpj = "", .pharmacyLogin = "farma", .pharmacyPassword = "s3nha", .sellerCpf = "12345678901", .sellerPassword = "vend"};
    std::vector<FactoryCall> calls;
    std::vector<std::string> messages;
    std::vector<std::string> dnaArgs;
};

TEST_F(Phases, PreAuthorizationJudgesTheStatusExactly)
{
    // Two codes pass, and they are compared as they stand: lower case, a leading space or another
    // letter is a refusal.
    const struct {
        const char* status;
        bool accepted;
    } cases[] = {{"00S", true}, {"01S", true}, {"00s", false}, {"01s", false}, {"", false}, {"02S", false},
                 {"00A", false}, {" 00S", false}};
    for (const auto& c : cases) {
        servico->autorizacao = Autorizacao(c.status, "Recusada");
        messages.clear();
        // Clears what an accepted row left, since the refused rows expect no authorization and no
        // open sale.
        state = {};
        EXPECT_EQ(Run(Phase::PreAuthorization), c.accepted) << c.status;
        if (c.accepted) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(state.authorization, "987654");
            // Currency counts in ten-thousandths: 30 is 300000, 0.99 is 9900 and 12.34 is 123400.
            EXPECT_EQ(state.authorizedQuantity, Currency::FromRaw(300000));
            EXPECT_EQ(state.patientAmount, Currency::FromRaw(9900));
            EXPECT_EQ(state.governmentAmount, Currency::FromRaw(123400));
            // The sale stays open until the reversal: what phase 1 sent.
            ASSERT_TRUE(state.open) << c.status;
            EXPECT_EQ(state.open->authorization, "987654");
            EXPECT_EQ(state.open->cnpj, "12345678000195");
            EXPECT_EQ(state.open->barcode, "7899095201484");
            EXPECT_EQ(state.open->environment, quintaro::Environment::Homologation);
        } else {
            // The reply's message, a dash, and the status of its medicine line.
            EXPECT_EQ(messages, std::vector<std::string>{"Recusada - N"}) << c.status;
            EXPECT_EQ(state.authorization, "") << c.status;
            EXPECT_FALSE(state.open) << c.status;
        }
    }
}

TEST_F(Phases, PreAuthorizationRefusalWithoutMessageStartsWithTheDash)
{
    servico->autorizacao = Autorizacao("99S", "");
    EXPECT_FALSE(Run(Phase::PreAuthorization));
    EXPECT_EQ(messages, std::vector<std::string>{" - N"});
}

TEST_F(Phases, PreAuthorizationSendsOneLineAndTheRequestFields)
{
    testsupport::ScopedTimeZone zone("America/Sao_Paulo");
    // German writes a decimal comma and dates with dots. The date for the station follows it,
    // while the xs:dateTime in the request must not.
    testsupport::ScopedLocale locale("de_DE.UTF-8");
    servico->autorizacao = Autorizacao("00S");
    // Two versions with a gap between them. The checks below show that phase 1 asks for just
    // these, without filling in TLS 1.0 or keeping the fixture's TLS 1.2.
    env.choices.tlsVersions = {tls::Version::SSL3, tls::Version::TLS11};
    ASSERT_TRUE(Run(Phase::PreAuthorization));

    ASSERT_EQ(calls.size(), 1u);
    const FactoryCall& call = calls[0];
    EXPECT_TRUE(call.homologation);
    EXPECT_FALSE(call.ssl2);
    EXPECT_TRUE(call.ssl3);
    EXPECT_FALSE(call.tls1);
    EXPECT_TRUE(call.tls11);
    EXPECT_FALSE(call.tls12);
    EXPECT_FALSE(call.wsdl);
    EXPECT_EQ(call.addr, "");

    EXPECT_EQ(servico->sentCredentials, (std::vector<std::string>{"farma", "s3nha", "12345678901", "vend"}));
    EXPECT_EQ(servico->sentLines, 1u);
    EXPECT_EQ(servico->sentBarcode, "7899095201484");
    // One prescribed, 30 requested and a sale price of 0.99. The authorized and returned
    // quantities and both subsidies are zero in this request.
    EXPECT_EQ(servico->sentLine, (std::vector<double>{0, 0, 1.0, 30.0, 0, 0, 0.99}));
    EXPECT_EQ(servico->sentCoSolicitacao, "42");
    EXPECT_EQ(servico->sentCnpj, "12345678000195");
    EXPECT_EQ(servico->sentCpf, "55555555393");
    // The fixture sets neither this number nor the state below, so both come from the program's
    // side.
    EXPECT_EQ(servico->sentCrm, "12349");
    EXPECT_EQ(servico->sentUf, "MG");
    EXPECT_EQ(servico->sentEmissao, "2024-03-05T00:00:00.000-03:00");
    EXPECT_EQ(servico->sentDna, "DNA-1234");
    // The station tool gets the date in the locale's form, whatever it is.
    EXPECT_EQ(dnaArgs, (std::vector<std::string>{"12345678000195", "55555555393", "12349", "MG", "05.03.2024"}));
}

TEST_F(Phases, PreAuthorizationAddsTheTimeOfDayOnlyToTheRequest)
{
    testsupport::ScopedLocale locale("pt_BR.UTF-8");
    servico->autorizacao = Autorizacao("00S");
    env.choices.sendTimeOfDay = true;
    // The local time since midnight: the clock's reading less the start of its day.
    const auto timeOfDayNow = [] {
        const LocalDateTime now = base::LocalNow();
        return now - std::chrono::floor<std::chrono::days>(now);
    };
    // The phase reads the clock for itself, so its time cannot be known exactly, only that it lies
    // between this reading and the one after the run.
    const auto before = timeOfDayNow();
    ASSERT_TRUE(Run(Phase::PreAuthorization));
    const auto after = timeOfDayNow();

    // The request carries the fixed day with the current time, so taking that day's midnight away
    // leaves the time: 2024-03-05 at 14:30 gives 14 hours 30 minutes.
    const auto timeOfDay = soap::ParseXsDateTime(servico->sentEmissao) - LocalDateTime{env.today};
    // A run that starts just before midnight and ends just after has a smaller second reading, and
    // no range to check against.
    if (after >= before) { // not across midnight
        EXPECT_GE(timeOfDay, before);
        EXPECT_LE(timeOfDay, after);
    }
    // The station query still gets the date alone.
    EXPECT_EQ(dnaArgs.back(), "05/03/2024");
}

TEST_F(Phases, PreAuthorizationWithoutMedicineLinesReadsThemAsEmpty)
{
    servico->autorizacao = Autorizacao("00S", "", false);
    ASSERT_TRUE(Run(Phase::PreAuthorization));
    // Approved all the same, with a quantity of zero.
    EXPECT_EQ(state.authorizedQuantity, Currency{});

    servico->autorizacao = Autorizacao("05S", "Sem estoque", false);
    EXPECT_FALSE(Run(Phase::PreAuthorization));
    // With no line there is no status to add, but the dash stays.
    EXPECT_EQ(messages.back(), "Sem estoque - ");
}

TEST_F(Phases, NoReplyRecordIsAnErrorNotARefusal)
{
    // The reversal works from the open sale, so one is given to make the missing reply the only
    // thing wrong.
    Open("9", "7899095201484");
    for (Phase phase : {Phase::PreAuthorization, Phase::AuthorizationConfirmation, Phase::ReceiptConfirmation,
                        Phase::Reversal})
        EXPECT_THROW(Run(phase), quintaro::NoReplyRecordError) << static_cast<int>(phase);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Phases, LaterPhasesAllowEveryProtocolAndJudgeTheirOwnCodes)
{
    // Each phase looks for its own letter: A for the confirmation, R for the receipt, E for the
    // reversal. 42A passes the confirmation, so the digits before the letter need not be 00 there.
    const struct {
        const char* status;
        bool confirma, recebe, estorna;
    } cases[] = {
        {"00A", true, false, false}, {"42A", true, false, false}, {"00R", false, true, false},
        {"00E", false, false, true}, {"01E", false, false, true}, {"", false, false, false},
        {"00a", false, false, false}, {"00r", false, false, false}, {"01e", false, false, false},
    };
    for (const auto& c : cases) {
        // All three replies are scripted again for each row, as the calls use them up. They carry
        // the same status, so a single row shows how the three phases differ over it.
        servico->confirmacao.emplace();
        servico->confirmacao->inAutorizacaoSolicitacao = c.status;
        servico->confirmacao->descMensagemErro = "msg A";
        servico->recebimento.emplace();
        servico->recebimento->codigoRetorno = c.status;
        servico->recebimento->mensagemRetorno = "msg R";
        servico->estorno.emplace();
        servico->estorno->inSituacaoEstorno = c.status;
        servico->estorno->descMensagemErro = "";
        messages.clear();
        calls.clear();
        state.requestNumber = 7;
        state.authorization = "987654";
        state.couponNumber = 1234;
        // Opened again for each row, because an approved reversal in the row before has closed it.
        Open("987654", "7899095201484");

        // The messages are compared as a list, so these three calls and the expected list below
        // keep the same order.
        EXPECT_EQ(Run(Phase::AuthorizationConfirmation), c.confirma) << c.status;
        EXPECT_EQ(Run(Phase::ReceiptConfirmation), c.recebe) << c.status;
        EXPECT_EQ(Run(Phase::Reversal), c.estorna) << c.status;
        // An approved reversal closes the open sale; a refused one leaves it.
        EXPECT_EQ(state.open.has_value(), !c.estorna) << c.status;

        // For 00R, which only the receipt accepts, this is msg A followed by an empty message.
        std::vector<std::string> expected;
        if (!c.confirma) expected.push_back("msg A");
        if (!c.recebe) expected.push_back("msg R");
        if (!c.estorna) expected.push_back(""); // an empty message box still shows
        EXPECT_EQ(messages, expected) << c.status;
        // Every version the TLS library speaks, TLS 1.3 included; not SSL 2.0 or 3.0.
        for (const FactoryCall& call : calls)
            EXPECT_TRUE(call.homologation && !call.ssl2 && !call.ssl3 && call.tls1 && call.tls11 && call.tls12 &&
                        call.tls13 && !call.wsdl && call.addr.empty());
        // One call from each phase. The test runs them one by one, so a refusal does not hold back
        // the next.
        EXPECT_EQ(calls.size(), 3u);
    }
}

TEST_F(Phases, ConfirmationsCarryTheirNumbersAndAmounts)
{
    // The reply is left at its defaults and the result of Run ignored: this test looks only at
    // what was sent.
    servico->confirmacao.emplace();
    // Zero goes out as the digit 0, not as an empty text.
    state.requestNumber = 0;
    state.authorization = "987654";
    state.couponNumber = 9998;
    Run(Phase::AuthorizationConfirmation);
    EXPECT_EQ(servico->sentCoSolicitacao, "0");
    EXPECT_EQ(servico->sentAutorizacao, "987654");
    EXPECT_EQ(servico->sentCupom, "9998");

    servico->recebimento.emplace();
    state.couponNumber = 17;
    env.choices.barcode = "7896523206486";
    // The amounts go from double to Currency and back to double, and are then compared exactly:
    // 12.34 must come out as the same 12.34.
    state.authorizedQuantity = Currency::FromDouble(30);
    state.governmentAmount = Currency::FromDouble(12.34);
    state.patientAmount = Currency::FromDouble(0.99);
    Run(Phase::ReceiptConfirmation);
    EXPECT_EQ(servico->sentLines, 1u);
    EXPECT_EQ(servico->sentBarcode, "7896523206486");
    EXPECT_EQ(servico->sentCupom, "17");
    // qtAutorizada, MS and patient amounts pass through without drift.
    EXPECT_EQ(servico->sentLine, (std::vector<double>{30.0, 0, 0, 0, 12.34, 0.99, 0}));
    EXPECT_EQ(servico->sentCredentials, (std::vector<std::string>{"farma", "s3nha", "12345678901", "vend"}));

    servico->estorno.emplace();
    env.cnpjDigits = "";
    // This barcode differs from the one chosen above, so finding it in the request shows that the
    // reversal takes it from the open sale.
    Open("987654", "7899095200067");
    Run(Phase::Reversal);
    EXPECT_EQ(servico->sentCnpj, "");
    EXPECT_EQ(servico->sentAutorizacao, "987654");
    EXPECT_EQ(servico->sentBarcode, "7899095200067");
    // The 30 now stands as the returned quantity, and the amounts the receipt carried are not
    // sent.
    EXPECT_EQ(servico->sentLine, (std::vector<double>{0, 30.0, 0, 0, 0, 0, 0}));
}

} // namespace
