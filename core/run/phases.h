// The four phases of a test transaction as rows of one table: each names its
// operation and status texts, builds its request from the run state, makes
// its one call, judges the reply by the codes it accepts and, approved,
// carries what the later phases need into the run state. The engine walks
// the rows; a reversal alone runs the last one.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/tls_versions.h"
#include "core/run/open_authorization.h"
#include "core/run/station_tool.h"
#include "core/settings/credentials.h"
#include "core/text/currency.h"
#include "authorizer/operations.h"

namespace quintaro {

// The phases of a test transaction, in the order a run calls them.
enum class Phase { PreAuthorization = 1, AuthorizationConfirmation, ReceiptConfirmation, Reversal };

// The service's operation behind each phase.
const char* OperationName(Phase phase);
// What the phase does, as the operator reads it: "confirmação da autorização".
const char* PhaseTitle(Phase phase);
// Where the phase is in the run, as a sentence names it: "fase 2 de 4".
std::string PhasePosition(Phase phase);

// Fixed prescriber of every pre-authorization.
inline constexpr char kPrescriberCrm[] = "12349";
inline constexpr char kPrescriberCrmState[] = "MG";

template <class Reply, class Request>
using ServiceCall = std::function<std::optional<Reply>(const Request&, const authorizer::UsuarioFarmaciaDTO&,
                                                       const authorizer::ServiceOptions&)>;

// The four operations a run calls, as the phases reach them: the programs
// give the service's own, tests stand in for them.
struct ServiceCalls {
    ServiceCall<authorizer::AutorizacaoDTO, authorizer::SolicitacaoDTO> requestAuthorization;
    ServiceCall<authorizer::ConfirmacaoAutorizacaoDTO, authorizer::ConfirmacaoDTO> confirmAuthorization;
    ServiceCall<authorizer::ConfirmacaoRecebimentoDTO, authorizer::RecebimentoDTO> confirmReceipt;
    ServiceCall<authorizer::ConfirmacaoEstornoDTO, authorizer::EstornoDTO> reverseSale;
};

// The service's own operations.
ServiceCalls ServiceOperations();

// What the operator chose for one run; fixed when the run starts.
struct RunChoices {
    std::string buyerCpf;  // as its choice shows it; the digits are sent
    std::string barcode;   // the medicine's 13-digit barcode
    tls::VersionSet tlsVersions;  // for the pre-authorization only
    bool sendTimeOfDay = false;
};

// What the run keeps for its later phases.
struct RunState {
    std::int32_t requestNumber = 0;  // NumSolicitacao
    std::int32_t couponNumber = 0;   // NumCupomFiscal
    std::string authorization;       // NumAutorizacao, from the pre-authorization
    Currency authorizedQuantity;
    Currency patientAmount;
    Currency governmentAmount;
    // From phase 1 approved until phase 4 approved: the sale left at the
    // authorizer should the run stop.
    std::optional<OpenAuthorization> open;
};

// What a phase reads of its surroundings at the moment of its call.
struct PhaseEnvironment {
    ServiceCalls service;
    // Where and how every call goes; each phase sets its TLS versions.
    authorizer::ServiceOptions options;
    RunChoices choices;
    Environment environment = Environment::Homologation;  // where the sale is registered
    std::string cnpjDigits;        // the CNPJ as the fields give it now
    std::chrono::local_days today;  // the prescription's date
    // The station DNA for a query, from the outside tool.
    std::function<std::string(const StationDnaQuery&)> stationDna;
};

// How a phase that the service answered ended.
struct PhaseResult {
    bool approved = false;
    std::string refusal;  // the service's message, when it refused
};

// Raised when a call returns without a reply record: there is no answer to
// judge, so this is no refusal.
class NoReplyRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The status texts of a phase.
struct PhaseTexts {
    const char* sending;  // before the call; none (null) for most phases
    const char* approved;
    const char* refused;
};

// One phase as the engine walks it.
struct PhaseRow {
    Phase phase;
    const char* operation;  // the service's operation
    PhaseTexts texts;
    // Builds the request from the run state, makes the call, judges the
    // reply and, approved, carries its part into the run state. Throws what
    // the call throws, and NoReplyRecordError.
    std::function<PhaseResult(const PhaseEnvironment&, const Credentials&, RunState&)> run;
};

// The rows in the order a run calls them.
const std::array<PhaseRow, 4>& PhaseRows();
const PhaseRow& RowOf(Phase phase);

} // namespace quintaro
