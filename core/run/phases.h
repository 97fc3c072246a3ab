// The four phases of a test transaction: each builds its request records,
// makes its one call through a fresh proxy, and judges the reply by its
// status code. The window's phase methods hand them what they read from the
// window and its run state.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/tls_versions.h"
#include "core/settings/credentials.h"
#include "core/text/currency.h"
#include "authorizer/operations.h"
#include "authorizer/service_types.h"

namespace quintaro {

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

// What the phases need of their surroundings.
struct PhaseEnvironment {
    ServiceCalls service;
    // Where and how every call goes; each phase sets its TLS versions.
    authorizer::ServiceOptions options;
    std::function<void(const std::string&)> showMessage;   // modal message, one OK button
    // The station DNA for (CNPJ, CPF, CRM, UF, date text).
    std::function<std::string(const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&)>
        extractStationDna;
};

struct PreAuthorizationRequest {
    std::chrono::local_days dataprescricao;
    std::int32_t solicitacaofarmacia = 0;
    std::string cnpj, cpf, crm, ufCrm;
    std::string codBarras;
    tls::VersionSet protocolos;
    bool enviarHora = false;
};

// What an accepted pre-authorization leaves for the later phases.
struct AuthorizedSale {
    std::string numAutorizacao;
    Currency quantautorizada;
    Currency valorsubsidiadopaciente;
    Currency valorsubsidiadogoverno;
};

// Raised when a call returns without a reply record: there is no answer to
// judge, so this is no refusal.
class NoReplyRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Empty on a refusal, after the service's message was shown.
std::optional<AuthorizedSale> RunPreAuthorization(const PhaseEnvironment& env, const Credentials& cred,
                                                  const PreAuthorizationRequest& pedido);

bool RunAuthorizationConfirmation(const PhaseEnvironment& env, const Credentials& cred, std::int32_t solicitacao,
                                  const std::string& autorizacao, std::int32_t numerocupomfiscal);

bool RunReceiptConfirmation(const PhaseEnvironment& env, const Credentials& cred, const std::string& autorizacao,
                            std::int32_t numerocupomfiscal, const std::string& codBarras, Currency quantautorizada,
                            Currency valorsubsidiadogoverno, Currency valorsubsidiadopaciente);

bool RunReversal(const PhaseEnvironment& env, const Credentials& cred, const std::string& numAutorizacao,
                 const std::string& cnpjDigits, const std::string& codBarras);

} // namespace quintaro
