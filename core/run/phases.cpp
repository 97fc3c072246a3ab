/*
 * Runs the four calls of a test sale, each described by one table row that pairs a request builder
 * with the member of the reply that holds the verdict. Row wraps the differently typed exchanges
 * in functions of one signature, so a caller can walk them as an array. The phases share data only
 * through RunState: an approved pre-authorization writes the authorization number, the amounts and
 * the open sale, the two confirmations read the numbers and amounts, and the reversal reads the
 * open sale and clears it. The pre-authorization must therefore be approved before the others can
 * be built, unless the caller fills the open sale itself.
 */
#include "core/run/phases.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/text/date_text.h"
#include "core/text/digits.h"
#include "authorizer/status_codes.h"
#include "base/local_time.h"

namespace quintaro {
namespace {

using namespace authorizer;

// The test sale: one box of the chosen medicine, returned whole by the reversal.
constexpr double kPrescribedQuantity = 1.0;
constexpr double kRequestedQuantity = 30.0;
constexpr double kReturnedQuantity = 30.0;
constexpr double kSalePrice = 0.99;
// The later phases allow every version the TLS library speaks, TLS 1.3
// included, so a server that takes any one of them is reached.
constexpr tls::VersionSet kLaterPhasesTls = tls::SetOf(tls::kSpokenVersions);

// What one phase sends and how it reads the answer, in the records of its
// operation.
template <class Request, class Reply>
struct Exchange {
    // A pointer to member rather than a function: the call is looked up in the environment's
    // ServiceCalls at each run, so the shared table works with whatever calls that run was given.
    ServiceCall<Reply, Request> ServiceCalls::*call;
    Request (*request)(const PhaseEnvironment&, const RunState&);
    // A function, because the choice of versions is known only from the environment of a run,
    // while the table is built once.
    tls::VersionSet (*versions)(const PhaseEnvironment&);
    // Where the reply's status code is, and the codes that approve the phase.
    std::string Reply::*code;
    // These views own no text. The table lives until the program ends, so they must point at
    // constants that live as long.
    std::vector<std::string_view> accepted;
    // The service's message when it refuses the phase.
    std::string (*refusal)(const Reply&);
    // What an approval leaves in the run state; none when null.
    void (*carry)(const Reply&, const PhaseEnvironment&, RunState&);
};

// The one place the typed fields become the service's credentials record,
// whose passwords are wiped when it goes and masked in every record of the
// exchange. The seller's login is the CPF's digits.
UsuarioFarmaciaDTO BuildCredentials(const Credentials& credentials)
{
    UsuarioFarmaciaDTO record;
    record.usuarioFarmacia = credentials.pharmacyLogin;
    record.senhaFarmacia = credentials.pharmacyPassword;
    record.usuarioVendedor = DigitsOf(credentials.sellerCpf);
    record.senhaVendedor = credentials.sellerPassword;
    return record;
}

// Hides Request and Reply inside the returned row's function. The operation is captured as a bare
// pointer, so it must be a string literal or live as long as the row.
template <class Request, class Reply>
PhaseRow Row(Phase phase, const char* operation, PhaseTexts texts, Exchange<Request, Reply> exchange)
{
    return {phase, operation, texts,
            [operation, exchange = std::move(exchange)](const PhaseEnvironment& env, const Credentials& credentials,
                                                       RunState& state) {
                // The environment is const and the same options hold the abort signal and the
                // exchange observer, so a copy is made and only its TLS versions are replaced.
                ServiceOptions options = env.options;
                options.protocols = exchange.versions(env);
                // The request is built before the call is entered. An exception from a builder,
                // such as one from the station tool in phase 1, therefore leaves before this phase
                // sends anything.
                const std::optional<Reply> reply =
                    (env.service.*exchange.call)(exchange.request(env, state), BuildCredentials(credentials), options);
                // Throwing here skips the carry step, so the run state stays as it was; a reversal
                // that gets no record still counts as an open sale.
                if (!reply)
                    throw NoReplyRecordError(std::string("The service's reply to ") + operation +
                                             " carried no result record");
                const std::string& code = (*reply).*exchange.code;
                // The code must equal an accepted one exactly. Any other text, an unknown code
                // included, is a refusal.
                if (std::find(exchange.accepted.begin(), exchange.accepted.end(), code) == exchange.accepted.end())
                    return PhaseResult{false, exchange.refusal(*reply)};
                // Runs only past the check above, so a refused phase changes nothing in the run
                // state. A refused reversal thus leaves the open sale in place for the failure
                // report.
                if (exchange.carry) exchange.carry(*reply, env, state);
                return PhaseResult{true, {}};
            }};
}

tls::VersionSet ChosenVersions(const PhaseEnvironment& env) { return env.choices.tlsVersions; }
tls::VersionSet EveryVersion(const PhaseEnvironment&) { return kLaterPhasesTls; }

// The first medicine line of a reply; an empty one when the reply has none.
MedicamentoDTO FirstLine(const ArrayOfMedicamentoDTO& lines)
{
    // The list may be empty and its first element may itself hold nothing, so both are tested
    // before the dereference. Callers get a copy and need no test of their own.
    return !lines.empty() && lines.front() ? *lines.front() : MedicamentoDTO{};
}

// Building this request also asks for the station DNA, so it can take as long as that tool does
// and throws whatever the tool's function throws.
SolicitacaoDTO PreAuthorizationRequest(const PhaseEnvironment& env, const RunState& state)
{
    MedicamentoDTO medicine;
    medicine.coCodigoBarra = env.choices.barcode;
    medicine.qtPrescrita = kPrescribedQuantity;
    medicine.qtSolicitada = kRequestedQuantity;
    medicine.vlPrecoVenda = kSalePrice;

    SolicitacaoDTO request;
    // The authorization confirmation sends this number again, so it must stay the same in the run
    // state between the two phases.
    request.coSolicitacaoFarmacia = std::to_string(state.requestNumber);
    // The CNPJ, CPF and the two CRM fields must be set before the station DNA is asked for: the
    // query reads them back from the request, which keeps the tool's values equal to the ones
    // sent.
    request.nuCnpj = env.cnpjDigits;
    request.nuCpf = DigitsOf(env.choices.buyerCpf);
    request.nuCrm = kPrescriberCrm;
    request.sgUfCrm = kPrescriberCrmState;
    // Starts at midnight of the environment's day, which is what is sent when the time of day is
    // not wanted.
    LocalDateTime issued{env.today};
    if (env.choices.sendTimeOfDay) {
        const LocalDateTime now = base::LocalNow();
        // Subtracting the day's midnight leaves the time alone: at 14:30:05 the difference is 14 h
        // 30 min 5 s, added to midnight of env.today. The date still comes from env.today, the
        // same one the tool is given.
        issued += now - std::chrono::floor<std::chrono::days>(now);
    }
    request.dtEmissaoReceita = issued;
    // The tool gets the date alone, never the time of day.
    request.dnaEstacao = env.stationDna(StationDnaQuery{request.nuCnpj, request.nuCpf, request.nuCrm,
                                                        request.sgUfCrm, FormatDateDDMMYYYY(env.today)});
    request.arrMedicamentoDTO.emplace_back(std::move(medicine));
    return request;
}

// Puts the reply's general message before the status of its first medicine. FirstLine lets this
// work for a refusal that carries no medicine line.
std::string PreAuthorizationRefusal(const AutorizacaoDTO& reply)
{
    return reply.descMensagemErro + " - " + FirstLine(reply.arrMedicamentoDTO).inAutorizacaoMedicamento;
}

// The authorization and its amounts, for the later phases; the sale is open
// until the reversal.
void KeepAuthorization(const AutorizacaoDTO& reply, const PhaseEnvironment& env, RunState& state)
{
    const MedicamentoDTO line = FirstLine(reply.arrMedicamentoDTO);
    state.authorization = reply.nuAutorizacao;
    state.authorizedQuantity = Currency::FromDouble(line.qtAutorizada);
    state.patientAmount = Currency::FromDouble(line.vlPrecoSubsidiadoPaciente);
    state.governmentAmount = Currency::FromDouble(line.vlPrecoSubsidiadoMS);
    // Setting this marks the sale as open: the engine announces it and adds it to a failure
    // report. It holds its own CNPJ, barcode, environment and address, so it can describe the sale
    // without the run that made it.
    state.open = OpenAuthorization{reply.nuAutorizacao, env.cnpjDigits, env.choices.barcode, env.environment,
                                   std::chrono::system_clock::now(), env.options.address};
}

// Takes everything from the run state: the request number sent in phase 1, the authorization it
// returned and the coupon number, which the receipt confirmation repeats.
ConfirmacaoDTO AuthorizationConfirmationRequest(const PhaseEnvironment&, const RunState& state)
{
    ConfirmacaoDTO request;
    request.coSolicitacaoFarmacia = std::to_string(state.requestNumber);
    request.nuAutorizacao = state.authorization;
    request.nuCupomFiscal = std::to_string(state.couponNumber);
    return request;
}

RecebimentoDTO ReceiptConfirmationRequest(const PhaseEnvironment& env, const RunState& state)
{
    MedicamentoDTO medicine;
    medicine.coCodigoBarra = env.choices.barcode;
    // Reports what was authorized, not what was asked for. If 30 were requested and a partial
    // approval gave 20, KeepAuthorization stored 20 and 20 is sent here.
    medicine.qtAutorizada = state.authorizedQuantity.ToDouble();
    medicine.vlPrecoSubsidiadoMS = state.governmentAmount.ToDouble();
    medicine.vlPrecoSubsidiadoPaciente = state.patientAmount.ToDouble();

    RecebimentoDTO request;
    request.nuAutorizacao = state.authorization;
    request.nuCupomFiscal = std::to_string(state.couponNumber);
    request.arrMedicamentoDTO.emplace_back(std::move(medicine));
    return request;
}

// Undoes the open sale: the authorization and medicine phase 1 left, with
// the CNPJ as it stands now (it may have been edited during a countdown).
EstornoDTO ReversalRequest(const PhaseEnvironment& env, const RunState& state)
{
    // Throws std::bad_optional_access when no sale is open. Phase 1 fills it in a full run, and
    // the engine fills it before a reversal alone.
    const OpenAuthorization& open = state.open.value();
    MedicamentoDTO medicine;
    // The barcode comes from the open sale and not from the run's choices, because a reversal
    // alone is started without any choices.
    medicine.coCodigoBarra = open.barcode;
    medicine.qtDevolvida = kReturnedQuantity;

    EstornoDTO request;
    request.nuAutorizacao = open.authorization;
    request.nuCnpj = env.cnpjDigits;
    request.arrMedicamentoDTO.emplace_back(std::move(medicine));
    return request;
}

// Runs for both accepted reversal codes, so a partly done reversal also ends the open sale.
// Reports made after this no longer mention it.
void CloseAuthorization(const ConfirmacaoEstornoDTO&, const PhaseEnvironment&, RunState& state)
{
    state.open.reset();
}

} // namespace

ServiceCalls ServiceOperations()
{
    // Filled by position, so the order here must follow the members of ServiceCalls.
    return {RequestAuthorization, ConfirmAuthorization, ConfirmReceipt, ReverseSale};
}

const std::array<PhaseRow, 4>& PhaseRows()
{
    // Built once, at the first call, and shared by later callers. The rows hold no data of a run,
    // which reaches them only as arguments. The order matters twice: the engine walks it, and
    // RowOf computes an index from it.
    static const std::array<PhaseRow, 4> rows = {
        Row(Phase::PreAuthorization, "executarSolicitacao",
            {"Enviando Solicitação", "Solicitação Aprovada", "Solicitação Reprovada"},
            Exchange<SolicitacaoDTO, AutorizacaoDTO>{
                .call = &ServiceCalls::requestAuthorization,
                .request = PreAuthorizationRequest,
                .versions = ChosenVersions,
                .code = &AutorizacaoDTO::inAutorizacaoSolicitacao,
                .accepted = {kRequestAuthorized, kRequestPartlyAuthorized},
                .refusal = PreAuthorizationRefusal,
                .carry = KeepAuthorization,
            }),
        Row(Phase::AuthorizationConfirmation, "confirmarAutorizacao",
            {nullptr, "Autorização Aprovada", "Autorização Reprovada"},
            Exchange<ConfirmacaoDTO, ConfirmacaoAutorizacaoDTO>{
                .call = &ServiceCalls::confirmAuthorization,
                .request = AuthorizationConfirmationRequest,
                .versions = EveryVersion,
                .code = &ConfirmacaoAutorizacaoDTO::inAutorizacaoSolicitacao,
                .accepted = {kAuthorizationConfirmed, kAuthorizationAlreadyConfirmed},
                .refusal = [](const ConfirmacaoAutorizacaoDTO& reply) { return reply.descMensagemErro; },
                .carry = nullptr,
            }),
        Row(Phase::ReceiptConfirmation, "confirmarRecebimento",
            {nullptr, "Confirmação da Autorização Aprovada", "Falha na Confirmação da Autorização"},
            Exchange<RecebimentoDTO, ConfirmacaoRecebimentoDTO>{
                .call = &ServiceCalls::confirmReceipt,
                .request = ReceiptConfirmationRequest,
                .versions = EveryVersion,
                .code = &ConfirmacaoRecebimentoDTO::codigoRetorno,
                .accepted = {kReceiptConfirmed},
                .refusal = [](const ConfirmacaoRecebimentoDTO& reply) { return reply.mensagemRetorno; },
                .carry = nullptr,
            }),
        Row(Phase::Reversal, "executarEstorno", {nullptr, "Extorno Aprovado", "Falha no Extorno"},
            Exchange<EstornoDTO, ConfirmacaoEstornoDTO>{
                .call = &ServiceCalls::reverseSale,
                .request = ReversalRequest,
                .versions = EveryVersion,
                .code = &ConfirmacaoEstornoDTO::inSituacaoEstorno,
                .accepted = {kReversalDone, kReversalPartlyDone},
                .refusal = [](const ConfirmacaoEstornoDTO& reply) { return reply.descMensagemErro; },
                .carry = CloseAuthorization,
            }),
    };
    return rows;
}

// Phase values start at 1 and array indexes at 0, so Reversal, 4, is found at index 3. A value
// outside 1 to 4 makes at() throw std::out_of_range.
const PhaseRow& RowOf(Phase phase) { return PhaseRows().at(static_cast<std::size_t>(phase) - 1); }

const char* OperationName(Phase phase) { return RowOf(phase).operation; }

const char* PhaseTitle(Phase phase)
{
    // There is no default label, so a compiler can warn when a new phase is left out. Reversal
    // leaves the switch to reach the last return, which gives every path a value.
    switch (phase) {
    case Phase::PreAuthorization: return "pré-autorização";
    case Phase::AuthorizationConfirmation: return "confirmação da autorização";
    case Phase::ReceiptConfirmation: return "confirmação do recebimento";
    case Phase::Reversal: break;
    }
    return "estorno";
}

std::string PhasePosition(Phase phase)
{
    return "fase " + std::to_string(static_cast<int>(phase)) + " de " + std::to_string(PhaseRows().size());
}

} // namespace quintaro
