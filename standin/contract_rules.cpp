/*
 * Decides whether each call of the authorization service is refused or approved, changes the
 * ledger accordingly and builds the typed reply. A call goes through Prepare, then Judge, then
 * Answer, and the Verdict passed along carries either a refusing rule or an approval's code and
 * data. Checks fail by throwing Refused, which Prepare and Judge turn into a Verdict, so the first
 * rule broken is the one answered. An authorization moves from Granted to Confirmed to Received,
 * and can be Reversed from any of these; each step works on a copy and saves it after its last
 * check.
 */
#include "standin/contract_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "authorizer/status_codes.h"
#include "standin/check_digits.h"
#include "standin/contract_replies.h"

namespace standin {
namespace {

using namespace authorizer;

// The rules that refuse, in the order they are checked: what --codigos,
// the README and the guide list.
constexpr RefusalRule kPharmacyLogin{"10", "SAREP", "Usuário ou senha da farmácia inválidos.",
                                     "usuarioFarmacia e senhaFarmacia são os configurados (--login e a senha da farmácia)"};
// The letters only describe where a rule applies: nothing here enforces them. A rule takes effect
// through the Require calls that name it, so a check added to another operation needs its letter
// added here too.
constexpr RefusalRule kSellerCpf{"11", "SAREP", "CPF do vendedor inválido ou não cadastrado.",
                                 "usuarioVendedor são os dígitos do CPF do vendedor configurado; sem CPF configurado, "
                                 "qualquer CPF com dígitos verificadores certos"};
constexpr RefusalRule kSellerPassword{"12", "SAREP", "Senha do vendedor inválida.",
                                      "senhaVendedor é a configurada"};
constexpr RefusalRule kCnpj{"13", "SEP", "CNPJ da farmácia inválido.",
                            "nuCnpj: 14 dígitos, não todos iguais, os dois dígitos verificadores certos"};
constexpr RefusalRule kRequestCode{"20", "S", "Código da solicitação da farmácia ausente ou inválido.",
                                   "coSolicitacaoFarmacia: de 1 a 20 dígitos"};
constexpr RefusalRule kBuyerCpf{"21", "S", "CPF do paciente inválido.", "nuCpf: um CPF com dígitos verificadores certos"};
constexpr RefusalRule kPrescriber{"22", "S", "CRM ou UF do prescritor inválido.",
                                  "nuCrm: de 1 a 10 dígitos; sgUfCrm: um dos 27 estados"};
constexpr RefusalRule kPrescriptionDate{"23", "S", "Data de emissão da receita ausente ou futura.",
                                        "dtEmissaoReceita dada, com data até amanhã no relógio do autorizador"};
// One rule stands for both an empty list and a null entry in it, so the caller gets 24S for
// either.
constexpr RefusalRule kNoLines{"24", "S", "Nenhum medicamento na solicitação.",
                               "ao menos uma linha de medicamento, nenhuma nula"};
constexpr RefusalRule kBarcode{"25", "S", "Código de barras do medicamento inválido.",
                               "coCodigoBarra: 13 dígitos, dígito verificador EAN-13 certo"};
constexpr RefusalRule kQuantity{"26", "S", "Quantidade prescrita ou solicitada inválida.",
                                "qtPrescrita e qtSolicitada: números inteiros de 1 a 9999"};
constexpr RefusalRule kPrice{"27", "S", "Preço de venda inválido.",
                             "vlPrecoVenda: centavos inteiros, de 0,01 a 99999,99"};
constexpr RefusalRule kRepeatedLine{"28", "S", "Medicamento repetido na solicitação.",
                                    "cada código de barras uma vez na solicitação"};
constexpr RefusalRule kUnknown{"30", "ARE", "Autorização não encontrada.",
                               "nuAutorizacao foi concedida por este autorizador (este banco)"};
constexpr RefusalRule kOtherPharmacy{"37", "E", "Autorização de outra farmácia.", "nuCnpj é o da autorização"};
constexpr RefusalRule kAlreadyReversed{"44", "ARE", "Autorização já estornada.", "a autorização não foi estornada"};
constexpr RefusalRule kRequestCodeDiffers{"31", "A", "Código da solicitação não confere com o da autorização.",
                                          "coSolicitacaoFarmacia é o que a fase 1 enviou"};
constexpr RefusalRule kCoupon{"32", "A", "Número do cupom fiscal ausente ou inválido.",
                              "nuCupomFiscal: de 1 a 20 dígitos"};
constexpr RefusalRule kOtherCoupon{"33", "A", "Autorização já confirmada com outro cupom fiscal.",
                                   "confirmada antes: o mesmo cupom de novo responde 42A (aceita, nada muda); outro "
                                   "cupom é recusado"};
constexpr RefusalRule kNotConfirmed{"40", "R", "Autorização ainda não confirmada.", "a autorização está confirmada"};
constexpr RefusalRule kAlreadyReceived{"41", "R", "Recebimento já confirmado.",
                                       "o recebimento ainda não foi confirmado"};
constexpr RefusalRule kCouponDiffers{"35", "R", "Cupom fiscal não confere com o da confirmação.",
                                     "nuCupomFiscal é o da confirmação"};
constexpr RefusalRule kLinesDiffer{"36", "R", "Medicamentos, quantidades ou valores não conferem com a autorização.",
                                   "cada linha concedida uma vez, com qtAutorizada, vlPrecoSubsidiadoMS e "
                                   "vlPrecoSubsidiadoPaciente ao centavo"};
// Answers every fault of a returned line alike: an empty list, a null entry, a barcode named twice
// or never granted, and a quantity out of range.
constexpr RefusalRule kReturnedLines{"38", "E", "Medicamento ou quantidade devolvida não confere com a autorização.",
                                     "ao menos uma linha; cada uma um código de barras concedido, uma vez, com "
                                     "qtDevolvida inteira de 1 à quantidade concedida"};
constexpr RefusalRule kPeriod{"50", "P", "Período da pesquisa ausente ou invertido.",
                              "dataInicio e dataFim dadas, o início não depois do fim"};
constexpr RefusalRule kSearchStatus{"52", "P", "Situação da transação desconhecida.",
                                    "statusTransacao vazio, ou S, A, R ou E"};
// Checked twice in a search: a negative page before the ledger is read, and a page past the end
// once the total is known.
constexpr RefusalRule kPage{"51", "P", "Página da pesquisa inexistente.",
                            "numeroPagina não negativo e não além da última página"};

// Filled by hand and read only through RefusalRules: a new rule refuses without being here, but is
// then missing from what RefusalRules lists.
constexpr const RefusalRule* kRuleTable[] = {
    &kPharmacyLogin, &kSellerCpf,        &kSellerPassword, &kCnpj,          &kRequestCode,   &kBuyerCpf,
    &kPrescriber,    &kPrescriptionDate, &kNoLines,        &kBarcode,       &kQuantity,      &kPrice,
    &kRepeatedLine,  &kUnknown,          &kOtherPharmacy,  &kAlreadyReversed, &kRequestCodeDiffers, &kCoupon,
    &kOtherCoupon,   &kNotConfirmed,     &kAlreadyReceived, &kCouponDiffers, &kLinesDiffer,   &kReturnedLines,
    &kPeriod,        &kSearchStatus,     &kPage,
};

// Compared exactly, so lower case is refused. The size must match the list: with fewer names than
// 27 the array would end in empty ones, and an empty sgUfCrm would then match.
constexpr std::array<std::string_view, 27> kStates = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                                                      "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                                                      "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
// Together with the highest price this bounds a line's total: 9,999,999 cents times 9999 is
// 99,989,990,001 cents, too much for 32 bits but far within 64.
constexpr int kMaxQuantity = 9999;
constexpr double kMaxPrice = 99999.99;
// Request, coupon and CRM numbers are digits, this many at most.
constexpr std::size_t kMaxNumberDigits = 20;

char OperationLetter(Operation operation)
{
    // No default case, so a compiler that warns about unhandled enumerators can point here when an
    // operation is added.
    switch (operation) {
    case Operation::RequestAuthorization: return 'S';
    case Operation::ConfirmAuthorization: return 'A';
    case Operation::ConfirmReceipt: return 'R';
    case Operation::SearchAuthorizations: return 'P';
    case Operation::ReverseSale: return 'E';
    }
    // Reached only by a value that is none of the enumerators above.
    return '?';
}

std::string CodeOf(const RefusalRule& rule, Operation operation)
{
    // The same rule gives a different code for each operation: rule 44 is 44A on a confirmation,
    // 44R on a receipt and 44E on a reversal.
    return std::string(rule.number) + OperationLetter(operation);
}

// The year, then the serial drawn from the ledger in 12 digits.
std::string AuthorizationNumber(LedgerTime now, std::int64_t serial)
{
    // The year comes from the clock value as it is, with no time zone applied.
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(now)};
    char number[32];
    // Serial 42 in the year 2031 gives 2031000000000042. The remainder keeps the serial within its
    // 12 digits, so the number stays 16 characters long; a serial of 10^12 would start again from
    // zero.
    std::snprintf(number, sizeof number, "%04d%012lld", static_cast<int>(day.year()),
                  static_cast<long long>(serial % 1'000'000'000'000LL));
    return number;
}

// A refusal: thrown inside a decision, answered by Decide.
struct Refused {
    // A reference is enough: the rules are constants that live as long as the program, so the
    // address taken from it in a catch stays valid in the Verdict.
    const RefusalRule& rule;
};

bool Number(std::string_view text, std::size_t maxDigits = kMaxNumberDigits)
{
    return AllDigits(text) && text.size() <= maxDigits;
}

bool WholeQuantity(double quantity)
{
    // Infinity and NaN fail first. What passes is a whole number from 1 to 9999, which is why
    // callers may cast it to 32 bits without loss: 2.0 passes, while 2.5, 0 and 10000 do not.
    return std::isfinite(quantity) && quantity == std::floor(quantity) && quantity >= 1 && quantity <= kMaxQuantity;
}

// The amount in cents, when it is a whole number of them.
std::optional<std::int64_t> Cents(double amount)
{
    // The bound keeps the product at 10^14 or less, so the cast to 64 bits below cannot overflow.
    if (!std::isfinite(amount) || std::fabs(amount) > 1e12) return std::nullopt;
    const double hundredths = amount * 100.0;
    const double rounded = std::round(hundredths);
    // Decimal amounts are rarely exact in binary: 0.29 times 100 comes out just under 29, and the
    // tolerance still accepts it as 29 cents. 12.345 gives 1234.5, half a cent off, and has no
    // value.
    if (std::fabs(hundredths - rounded) > 1e-6) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

void Require(bool holds, const RefusalRule& rule)
{
    // Must run under the try of Prepare or Judge, which catch what it throws. The condition is
    // evaluated before the call, so a guard inside one condition has to come first in an && chain,
    // while a guard in an earlier Require protects the statements after it.
    if (!holds) throw Refused{rule};
}

Authorization Existing(LedgerBook& book, std::string_view number)
{
    // A copy of the ledger's record: changes to it reach the ledger only through Save, so a rule
    // that fails midway leaves the stored authorization as it was.
    std::optional<Authorization> authorization = book.Find(number);
    Require(authorization.has_value(), kUnknown);
    return std::move(*authorization);
}

// Finds, checks and saves; the replies are built from its verdict later,
// outside the ledger's lock.
class Judgement {
public:
    Judgement(LedgerBook& book, LedgerTime now) : book_(book), now_(now) {}

    // A pre-authorization's checks read no ledger: they run before its
    // transaction, and leave only the number to draw.
    static Verdict PreparedGrant(const SolicitacaoDTO& request, LedgerTime now)
    {
        // The order of the checks decides the answer when several fields are wrong: the request's
        // own fields come first, then its lines one by one.
        Require(ValidCnpj(request.nuCnpj), kCnpj);
        Require(Number(request.coSolicitacaoFarmacia), kRequestCode);
        Require(ValidCpf(request.nuCpf), kBuyerCpf);
        Require(Number(request.nuCrm, 10) &&
                    std::find(kStates.begin(), kStates.end(), request.sgUfCrm) != kStates.end(),
                kPrescriber);
        // Whole days are compared, so the hour does not matter: with the clock on day 10, a date
        // at any hour of day 11 passes and one on day 12 is refused.
        Require(request.dtEmissaoReceita.has_value() &&
                    std::chrono::floor<std::chrono::days>(*request.dtEmissaoReceita) <=
                        std::chrono::floor<std::chrono::days>(now) + std::chrono::days{1},
                kPrescriptionDate);
        // The empty list needs its own test because all_of holds for an empty range. Ruling out
        // null entries here is what lets the loop below dereference each line unchecked.
        Require(!request.arrMedicamentoDTO.empty() &&
                    std::all_of(request.arrMedicamentoDTO.begin(), request.arrMedicamentoDTO.end(),
                                [](const auto& line) { return line.has_value(); }),
                kNoLines);

        Authorization granted;
        std::set<std::string, std::less<>> barcodes;
        for (const auto& line : request.arrMedicamentoDTO) {
            Require(ValidEan13(line->coCodigoBarra), kBarcode);
            // insert reports false when the barcode is already in the set. Barcodes being unique
            // within an authorization is relied on later, when SameLines and ReverseSale find
            // lines by barcode alone.
            Require(barcodes.insert(line->coCodigoBarra).second, kRepeatedLine);
            Require(WholeQuantity(line->qtPrescrita) && WholeQuantity(line->qtSolicitada), kQuantity);
            const std::optional<std::int64_t> price = Cents(line->vlPrecoVenda);
            // An amount that is not whole cents has no value and is stopped before it is
            // dereferenced; zero and negative prices fail the second test, so one cent is the
            // least accepted.
            Require(price && *price > 0 && line->vlPrecoVenda <= kMaxPrice, kPrice);

            AuthorizedLine authorized;
            authorized.barcode = line->coCodigoBarra;
            authorized.prescribed = static_cast<std::int32_t>(line->qtPrescrita);
            // The quantity granted is the one requested; qtPrescrita is only recorded beside it.
            // Both casts are exact because WholeQuantity held above.
            authorized.authorized = static_cast<std::int32_t>(line->qtSolicitada);
            authorized.unitPriceCents = *price;
            // The share is worked out on the line's total, not per unit, and the ministry gets the
            // remainder, so the two parts add up to the total to the cent. At 1050 cents for 2
            // units the total is 2100; were the patient's share 210, the ministry's would be 1890.
            const std::int64_t total = *price * authorized.authorized;
            authorized.patientCents = PatientShareCents(total);
            authorized.ministryCents = total - authorized.patientCents;
            granted.lines.push_back(std::move(authorized));
        }

        granted.cnpj = request.nuCnpj;
        granted.requestCode = request.coSolicitacaoFarmacia;
        granted.buyerCpf = request.nuCpf;
        granted.crm = request.nuCrm;
        granted.crmState = request.sgUfCrm;
        granted.requestedAt = now;
        // The grant still has no number: RequestAuthorization draws it within the ledger's
        // transaction.
        return {.code = kRequestAuthorized, .authorization = std::move(granted)};
    }

    Verdict RequestAuthorization(Verdict prepared)
    {
        // The number has to be set before Save, so that the stored record and the reply carry the
        // same one. Serials come from the same source as those of the reversals.
        prepared.authorization.number = AuthorizationNumber(now_, book_.NextSerial());
        book_.Save(prepared.authorization);
        return prepared;
    }

    Verdict ConfirmAuthorization(const ConfirmacaoDTO& request)
    {
        Authorization authorization = Existing(book_, request.nuAutorizacao);
        // Checked ahead of the request's own fields, so a reversed authorization answers 44A
        // whatever code or coupon comes with it.
        Require(authorization.state != AuthorizationState::Reversed, kAlreadyReversed);
        Require(request.coSolicitacaoFarmacia == authorization.requestCode, kRequestCodeDiffers);
        Require(Number(request.nuCupomFiscal), kCoupon);
        std::string_view code = kAuthorizationConfirmed;
        // Only the first confirmation changes and saves anything. An authorization whose receipt
        // was already confirmed takes the other branch too, and keeps its state, coupon and
        // confirmation time.
        if (authorization.state == AuthorizationState::Granted) {
            authorization.state = AuthorizationState::Confirmed;
            authorization.coupon = request.nuCupomFiscal;
            authorization.confirmedAt = now_;
            book_.Save(authorization);
        } else {
            // Confirmed before: the same confirmation again is no fault.
            Require(request.nuCupomFiscal == authorization.coupon, kOtherCoupon);
            // A different code tells the caller, and Answer when it picks the message, that this
            // was a repeat.
            code = kAuthorizationAlreadyConfirmed;
        }
        return {.code = code, .authorization = std::move(authorization)};
    }

    Verdict ConfirmReceipt(const RecebimentoDTO& request)
    {
        Authorization authorization = Existing(book_, request.nuAutorizacao);
        Require(authorization.state != AuthorizationState::Reversed, kAlreadyReversed);
        // With Reversed, Granted and Received ruled out, the authorization is Confirmed, so its
        // coupon was set by ConfirmAuthorization and can be compared below.
        Require(authorization.state != AuthorizationState::Granted, kNotConfirmed);
        Require(authorization.state != AuthorizationState::Received, kAlreadyReceived);
        Require(request.nuCupomFiscal == authorization.coupon, kCouponDiffers);
        Require(SameLines(request.arrMedicamentoDTO, authorization.lines), kLinesDiffer);
        authorization.state = AuthorizationState::Received;
        authorization.receivedAt = now_;
        book_.Save(authorization);
        return {.code = kReceiptConfirmed, .authorization = std::move(authorization)};
    }

    Verdict ReverseSale(const EstornoDTO& request)
    {
        Require(ValidCnpj(request.nuCnpj), kCnpj);
        Authorization authorization = Existing(book_, request.nuAutorizacao);
        // Tested before the state, so another pharmacy is answered 37E even when the authorization
        // is already reversed.
        Require(authorization.cnpj == request.nuCnpj, kOtherPharmacy);
        Require(authorization.state != AuthorizationState::Reversed, kAlreadyReversed);
        Require(!request.arrMedicamentoDTO.empty(), kReturnedLines);
        std::set<std::string, std::less<>> named;
        for (const auto& asked : request.arrMedicamentoDTO) {
            // The null test must come first, as insert reads the entry. A barcode named twice is
            // refused rather than its quantities added up or overwritten.
            Require(asked.has_value() && named.insert(asked->coCodigoBarra).second, kReturnedLines);
            const auto line = std::find_if(authorization.lines.begin(), authorization.lines.end(),
                                           [&](const AuthorizedLine& l) { return l.barcode == asked->coCodigoBarra; });
            // The end test guards the line->authorized that follows. Of 3 units granted, 1 to 3
            // may be returned; 4 is refused.
            Require(line != authorization.lines.end() && WholeQuantity(asked->qtDevolvida) &&
                        asked->qtDevolvida <= line->authorized,
                    kReturnedLines);
            // Written to the local copy: if a later entry is refused, the quantities already noted
            // are discarded with it.
            line->returned = static_cast<std::int32_t>(asked->qtDevolvida);
        }
        // Looks at every granted line, not just those named: with 3 and 2 units granted, returning
        // 3 and 1 is a partial reversal.
        const bool whole = std::all_of(authorization.lines.begin(), authorization.lines.end(),
                                       [](const AuthorizedLine& l) { return l.returned == l.authorized; });
        // Also set for a partial return, so an authorization can be reversed once: a second call
        // for the remaining units is refused as already reversed.
        authorization.state = AuthorizationState::Reversed;
        authorization.reversedAt = now_;
        // Drawn after the last check, so a refused reversal uses up no serial.
        authorization.reversalNumber = AuthorizationNumber(now_, book_.NextSerial());
        book_.Save(authorization);
        return {.code = whole ? kReversalDone : kReversalPartlyDone, .authorization = std::move(authorization)};
    }

    Verdict SearchAuthorizations(const PesquisaDTO& request)
    {
        Require(ValidCnpj(request.nuCnpj), kCnpj);
        // Both dates must be present before they are dereferenced. The full times are compared
        // here, although the query below widens them to whole days.
        Require(request.dataInicio && request.dataFim && *request.dataInicio <= *request.dataFim, kPeriod);
        std::optional<AuthorizationState> state;
        // An empty status leaves state without a value, and the query then names no state.
        if (!request.statusTransacao.empty()) {
            // Tries each state through TransactionStatusOf, so the letters are not repeated here;
            // text that matches none leaves state empty and is refused.
            for (auto s : {AuthorizationState::Granted, AuthorizationState::Confirmed, AuthorizationState::Received,
                           AuthorizationState::Reversed})
                if (TransactionStatusOf(s) == request.statusTransacao) state = s;
            Require(state.has_value(), kSearchStatus);
        }
        Require(request.numeroPagina >= 0, kPage);
        // Pages count from 1, and 0 is taken as the first. Held in 64 bits so that the offset
        // computed from a very large page number does not overflow.
        const std::int64_t page = std::max<std::int64_t>(1, request.numeroPagina);

        // The period runs by whole days: from the first day's start to the
        // last day's end.
        LedgerQuery query;
        query.cnpj = request.nuCnpj;
        query.from = std::chrono::floor<std::chrono::days>(*request.dataInicio);
        // The last millisecond of the end's day: an end on day 5 at 10:00 becomes day 5 at
        // 23:59:59.999.
        query.to = std::chrono::floor<std::chrono::days>(*request.dataFim) + std::chrono::days{1} -
                   std::chrono::milliseconds{1};
        query.state = state;
        // Page 1 starts at offset 0 and page 3 at 20.
        query.offset = (page - 1) * kSearchPageSize;
        query.limit = kSearchPageSize;
        LedgerPage found = book_.List(query);
        // Division rounded up: 20 hits make 29 / 10 = 2 pages, 21 make 3, and none makes 0.
        const std::int64_t pages = (found.total + kSearchPageSize - 1) / kSearchPageSize;
        // Can only be checked after the query, which gives the total. Page 1 is allowed even when
        // nothing was found, so an empty search is approved with zero pages.
        Require(page <= std::max<std::int64_t>(pages, 1), kPage);
        return {.code = kSearchDone, .found = std::move(found), .page = page, .pages = pages};
    }

private:
    // The receipt names every granted line once, with the quantity and the
    // amounts the authorization gave it.
    static bool SameLines(const ArrayOfMedicamentoDTO& asked, const std::vector<AuthorizedLine>& granted)
    {
        // Equal sizes, with each granted line matched exactly once below, pair the two lists one
        // to one, in whatever order the receipt names them. Without this test an extra line in the
        // receipt would go unnoticed.
        if (asked.size() != granted.size()) return false;
        for (const AuthorizedLine& line : granted) {
            const auto matching = std::count_if(asked.begin(), asked.end(), [&](const auto& a) {
                // A null entry matches nothing. An amount that is not whole cents has no value
                // from Cents and so equals no granted amount, and a fractional quantity equals no
                // granted one.
                return a && a->coCodigoBarra == line.barcode && a->qtAutorizada == line.authorized &&
                       Cents(a->vlPrecoSubsidiadoMS) == line.ministryCents &&
                       Cents(a->vlPrecoSubsidiadoPaciente) == line.patientCents;
            });
            if (matching != 1) return false;
        }
        return true;
    }

    LedgerBook& book_;
    // One instant for the whole judgement, so the time stamped on a record and the year in its
    // number agree.
    LedgerTime now_;
};

} // namespace

// The span points at a constant table, so callers may keep it and the rule pointers for the life
// of the program.
std::span<const RefusalRule* const> RefusalRules() { return kRuleTable; }

// sellerCpf_ is read from the member, not from the parameter, which has already been moved from.
// This relies on accounts_ being declared before sellerCpf_ in the class, since members are
// initialized in that order.
ContractRules::ContractRules(Accounts accounts)
    : accounts_(std::move(accounts)), sellerCpf_(DigitsOf(accounts_.sellerCpf))
{
}

Verdict ContractRules::Prepare(const ReceivedCall& call, LedgerTime now) const
{
    try {
        const UsuarioFarmaciaDTO& user = call.credentials;
        Require(user.usuarioFarmacia == accounts_.pharmacyLogin && user.senhaFarmacia == accounts_.pharmacyPassword,
                kPharmacyLogin);
        // With no CPF configured, any CPF with right check digits will do; with one, the request
        // must carry exactly its digits, without punctuation.
        Require(sellerCpf_.empty() ? ValidCpf(user.usuarioVendedor) : user.usuarioVendedor == sellerCpf_, kSellerCpf);
        Require(user.senhaVendedor == accounts_.sellerPassword, kSellerPassword);
        if (const auto* request = std::get_if<SolicitacaoDTO>(&call.request))
            return Judgement::PreparedGrant(*request, now);
        // For the other operations a Verdict without refusal or code only means that the
        // credentials held; Judge makes the real one.
        return {};
    } catch (const Refused& refused) {
        return {.refusal = &refused.rule};
    }
}

Verdict ContractRules::Judge(const ReceivedCall& call, Verdict prepared, LedgerBook& book, LedgerTime now)
{
    // A call already refused goes through without touching the ledger.
    if (prepared.refusal) return prepared;
    try {
        Judgement judgement(book, now);
        // Only Refused is caught below: an error raised by the ledger itself passes on to the
        // caller and is not turned into a refusal.
        return std::visit(
            [&](const auto& request) -> Verdict {
                using Request = std::decay_t<decltype(request)>;
                // The type held by the request picks the step, not call.operation. The last branch
                // takes whatever type is left, so a request type added to the variant needs a
                // branch of its own before it.
                if constexpr (std::is_same_v<Request, SolicitacaoDTO>)
                    return judgement.RequestAuthorization(std::move(prepared));
                else if constexpr (std::is_same_v<Request, ConfirmacaoDTO>) return judgement.ConfirmAuthorization(request);
                else if constexpr (std::is_same_v<Request, RecebimentoDTO>) return judgement.ConfirmReceipt(request);
                else if constexpr (std::is_same_v<Request, PesquisaDTO>) return judgement.SearchAuthorizations(request);
                else return judgement.ReverseSale(request);
            },
            call.request);
    } catch (const Refused& refused) {
        // Nothing was saved: a judgement saves only once every rule held.
        return {.refusal = &refused.rule};
    }
}

Decision ContractRules::Answer(const ReceivedCall& call, Verdict verdict)
{
    if (verdict.refusal) {
        std::string code = CodeOf(*verdict.refusal, call.operation);
        // The same code goes into the reply, the decision's code and refusedBy. The authorization
        // is the number the request named, since a refused Verdict carries none.
        return {RefusalReply(call, code, verdict.refusal->message), code, std::string(AuthorizationIn(call.request)),
                code};
    }
    // Both refer to the Verdict held by this function, so it must stay unmoved until the return
    // below has copied what it needs.
    const std::string_view code = verdict.code;
    const Authorization& authorization = verdict.authorization;
    CallReply reply = std::visit(
        [&](const auto& request) -> CallReply {
            using Request = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<Request, SolicitacaoDTO>) {
                AutorizacaoDTO reply;
                reply.arrMedicamentoDTO = LineRecords(authorization, code);
                reply.coSolicitacaoFarmacia = authorization.requestCode;
                // The field is filled on approval too, where it carries the success message.
                reply.descMensagemErro = "Solicitação autorizada.";
                reply.inAutorizacaoSolicitacao = std::string(code);
                reply.noPessoa = std::string(kPatientName);
                reply.nuAutorizacao = authorization.number;
                return reply;
            } else if constexpr (std::is_same_v<Request, ConfirmacaoDTO>) {
                ConfirmacaoAutorizacaoDTO reply;
                reply.arrMedicamentoDTO = LineRecords(authorization, code);
                reply.coSolicitacaoFarmacia = authorization.requestCode;
                // Compares the text of the codes, which is how a first confirmation is told from a
                // repeated one here.
                reply.descMensagemErro =
                    code == kAuthorizationConfirmed ? "Autorização confirmada." : "Autorização já confirmada.";
                reply.inAutorizacaoSolicitacao = std::string(code);
                reply.noPessoa = std::string(kPatientName);
                reply.nuAutorizacao = authorization.number;
                reply.nuCupomFiscal = authorization.coupon;
                reply.statusConfirmacao = std::string(1, 'C');
                return reply;
            } else if constexpr (std::is_same_v<Request, RecebimentoDTO>) {
                ConfirmacaoRecebimentoDTO reply;
                reply.arrMedicamentoDTO = LineRecords(authorization, code);
                reply.codigoRetorno = std::string(code);
                reply.cupomVinculado = authorization.coupon;
                reply.mensagemRetorno = "Recebimento confirmado.";
                reply.nuAutorizacao = authorization.number;
                reply.statusRecebimento = std::string(1, 'R');
                return reply;
            } else if constexpr (std::is_same_v<Request, PesquisaDTO>) {
                RetornoPesquisaDTO reply;
                for (const Authorization& found : verdict.found.authorizations)
                    reply.arrItemPesquisaDTO.emplace_back(SearchHit(found));
                reply.codigoRetorno = std::string(code);
                // The dates go back as the caller sent them, not as the whole-day bounds the
                // ledger was asked for.
                reply.dataFim = request.dataFim;
                reply.dataInicio = request.dataInicio;
                reply.mensagemRetorno = "Pesquisa realizada.";
                reply.nuCnpj = request.nuCnpj;
                reply.nuCnpjMatriz = request.nuCnpjMatriz;
                // The page actually served: a request for page 0 is answered with 1.
                reply.numeroPagina = static_cast<std::int32_t>(verdict.page);
                reply.quantidadePaginas = static_cast<std::int32_t>(verdict.pages);
                reply.statusTransacao = request.statusTransacao;
                // Counts the hits over all pages, while the next field counts those on this page:
                // with 21 hits, page 3 reports 21 and 1.
                reply.totalTransacoes = static_cast<std::int32_t>(verdict.found.total);
                reply.totalTransacoesPagina = static_cast<std::int32_t>(verdict.found.authorizations.size());
                return reply;
            } else {
                ConfirmacaoEstornoDTO reply;
                reply.arrMedicamentoDTO = LineRecords(authorization, code);
                reply.descMensagemErro = code == kReversalDone ? "Estorno realizado." : "Estorno parcial realizado.";
                reply.inSituacaoEstorno = std::string(code);
                reply.nuEstorno = authorization.reversalNumber;
                return reply;
            }
        },
        call.request);
    // refusedBy keeps its empty default, which is what marks an approval. For a search the
    // authorization's number is empty, as its Verdict holds a page instead.
    return {std::move(reply), std::string(code), authorization.number};
}

} // namespace standin
