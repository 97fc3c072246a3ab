// A stand-in for the authorizer that answers each phase as the test scripted
// it (approve, refuse, fail) and keeps what each call was sent, as texts. It
// is called on the run's thread; read what it kept once the run has ended.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/run/phases.h"
#include "authorizer/operations.h"

namespace enginetest {

enum class Verdict { Approve, Refuse, Fail };

// The message a refusal of phase n (1 to 4) carries, as the operator sees it.
inline std::string RefusalText(int phase)
{
    return phase == 1 ? "Recusada 1 - 99" : "Recusada " + std::to_string(phase);
}
inline constexpr char kFailureText[] = "Unable to connect to 127.0.0.1 port 9";

class ScriptedService {
public:
    using Call = std::vector<std::string>;

    std::array<Verdict, 4> verdicts{Verdict::Approve, Verdict::Approve, Verdict::Approve, Verdict::Approve};
    // Runs inside each call, before it answers, with the phase (1 to 4).
    std::function<void(int)> onCall;

    // Each call: "phaseN", then the four credentials, then the request's fields.
    std::vector<Call> Calls() const
    {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

    std::optional<authorizer::AutorizacaoDTO> RequestAuthorization(const authorizer::SolicitacaoDTO& in0,
                                                                   const authorizer::UsuarioFarmaciaDTO& in1)
    {
        const auto* line = FirstLine(in0.arrMedicamentoDTO);
        Keep(1, in1, {in0.coSolicitacaoFarmacia, in0.nuCnpj, in0.nuCpf, in0.nuCrm, in0.sgUfCrm, in0.dnaEstacao,
                      line ? line->coCodigoBarra : "no line"});
        authorizer::AutorizacaoDTO reply;
        reply.inAutorizacaoSolicitacao = Judge(1) ? "00S" : "99S";
        reply.descMensagemErro = "Recusada 1";
        reply.nuAutorizacao = "AUT-" + std::to_string(++approvals_);
        authorizer::MedicamentoDTO medicine;
        medicine.inAutorizacaoMedicamento = "99";
        medicine.qtAutorizada = 30;
        medicine.vlPrecoSubsidiadoMS = 12.5;
        medicine.vlPrecoSubsidiadoPaciente = 0.25;
        reply.arrMedicamentoDTO.emplace_back(medicine);
        return reply;
    }
    std::optional<authorizer::ConfirmacaoAutorizacaoDTO>
    ConfirmAuthorization(const authorizer::ConfirmacaoDTO& in0, const authorizer::UsuarioFarmaciaDTO& in1)
    {
        Keep(2, in1, {in0.coSolicitacaoFarmacia, in0.nuAutorizacao, in0.nuCupomFiscal});
        authorizer::ConfirmacaoAutorizacaoDTO reply;
        reply.inAutorizacaoSolicitacao = Judge(2) ? "00A" : "99A";
        reply.descMensagemErro = "Recusada 2";
        return reply;
    }
    std::optional<authorizer::ConfirmacaoRecebimentoDTO>
    ConfirmReceipt(const authorizer::RecebimentoDTO& in0, const authorizer::UsuarioFarmaciaDTO& in1)
    {
        const auto* line = FirstLine(in0.arrMedicamentoDTO);
        Keep(3, in1,
             {in0.nuAutorizacao, in0.nuCupomFiscal, line ? line->coCodigoBarra : "no line",
              line ? std::to_string(line->qtAutorizada) : "", line ? std::to_string(line->vlPrecoSubsidiadoMS) : "",
              line ? std::to_string(line->vlPrecoSubsidiadoPaciente) : ""});
        authorizer::ConfirmacaoRecebimentoDTO reply;
        reply.codigoRetorno = Judge(3) ? "00R" : "99R";
        reply.mensagemRetorno = "Recusada 3";
        return reply;
    }
    std::optional<authorizer::ConfirmacaoEstornoDTO>
    ReverseSale(const authorizer::EstornoDTO& in0, const authorizer::UsuarioFarmaciaDTO& in1)
    {
        const auto* line = FirstLine(in0.arrMedicamentoDTO);
        Keep(4, in1, {in0.nuAutorizacao, in0.nuCnpj, line ? line->coCodigoBarra : "no line"});
        authorizer::ConfirmacaoEstornoDTO reply;
        reply.inSituacaoEstorno = Judge(4) ? "00E" : "99E";
        reply.descMensagemErro = "Recusada 4";
        return reply;
    }

private:
    static const authorizer::MedicamentoDTO* FirstLine(const authorizer::ArrayOfMedicamentoDTO& lines)
    {
        return !lines.empty() && lines[0] ? &*lines[0] : nullptr;
    }

    void Keep(int phase, const authorizer::UsuarioFarmaciaDTO& user, const std::vector<std::string>& fields)
    {
        Call call{"phase" + std::to_string(phase), user.usuarioFarmacia, user.senhaFarmacia,
                  user.usuarioVendedor, user.senhaVendedor};
        call.insert(call.end(), fields.begin(), fields.end());
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    // True to approve; throws for a failure.
    bool Judge(int phase)
    {
        if (onCall) onCall(phase);
        const Verdict verdict = verdicts[static_cast<std::size_t>(phase - 1)];
        if (verdict == Verdict::Fail) {
            try {
                throw std::runtime_error(kFailureText);
            } catch (...) {
                std::throw_with_nested(std::runtime_error("Error sending data"));
            }
        }
        return verdict == Verdict::Approve;
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    int approvals_ = 0;
};

// The calls with each call's options adjusted first (an address, the
// transport's trust and waits), as a test's own factory of old did.
inline quintaro::ServiceCalls Adjusted(const quintaro::ServiceCalls& calls,
                                       std::function<void(authorizer::ServiceOptions&)> adjust)
{
    using namespace authorizer;
    const auto wrap = [adjust](auto call) {
        return [call, adjust](const auto& in0, const UsuarioFarmaciaDTO& in1, ServiceOptions options) {
            adjust(options);
            return call(in0, in1, options);
        };
    };
    return {wrap(calls.requestAuthorization), wrap(calls.confirmAuthorization), wrap(calls.confirmReceipt),
            wrap(calls.reverseSale)};
}

// The run's four calls answered by the service *service holds at the time
// of each call; onOptions, when given, sees each call's options first.
inline quintaro::ServiceCalls CallsTo(const std::shared_ptr<ScriptedService>* service,
                                      std::function<void(const authorizer::ServiceOptions&)> onOptions = {})
{
    using namespace authorizer;
    const auto seen = [onOptions](const ServiceOptions& options) {
        if (onOptions) onOptions(options);
    };
    return {
        [service, seen](const SolicitacaoDTO& in0, const UsuarioFarmaciaDTO& in1, const ServiceOptions& options) {
            seen(options);
            return (*service)->RequestAuthorization(in0, in1);
        },
        [service, seen](const ConfirmacaoDTO& in0, const UsuarioFarmaciaDTO& in1, const ServiceOptions& options) {
            seen(options);
            return (*service)->ConfirmAuthorization(in0, in1);
        },
        [service, seen](const RecebimentoDTO& in0, const UsuarioFarmaciaDTO& in1, const ServiceOptions& options) {
            seen(options);
            return (*service)->ConfirmReceipt(in0, in1);
        },
        [service, seen](const EstornoDTO& in0, const UsuarioFarmaciaDTO& in1, const ServiceOptions& options) {
            seen(options);
            return (*service)->ReverseSale(in0, in1);
        },
    };
}

} // namespace enginetest
