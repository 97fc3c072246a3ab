#include "core/run/phases.h"

#include "core/text/date_text.h"
#include "core/text/digits.h"
#include "authorizer/status_codes.h"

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

ServiceOptions WithProtocols(const PhaseEnvironment& env, tls::VersionSet protocols)
{
    ServiceOptions options = env.options;
    options.protocols = protocols;
    return options;
}

template <class R>
R Require(std::optional<R> reply, const char* operation)
{
    if (!reply)
        throw NoReplyRecordError(std::string("The service's reply to ") + operation + " carried no result record");
    return std::move(*reply);
}

// The first medicine line of a reply; an empty one when the reply has none.
MedicamentoDTO FirstLine(const ArrayOfMedicamentoDTO& lines)
{
    return !lines.empty() && lines.front() ? *lines.front() : MedicamentoDTO{};
}

} // namespace

ServiceCalls ServiceOperations()
{
    return {RequestAuthorization, ConfirmAuthorization, ConfirmReceipt, ReverseSale};
}

std::optional<AuthorizedSale> RunPreAuthorization(const PhaseEnvironment& env, const Credentials& cred,
                                                  const PreAuthorizationRequest& pedido)
{
    const auto usuario = BuildCredentials(cred);

    MedicamentoDTO medicamento;
    medicamento.coCodigoBarra = pedido.codBarras;
    medicamento.qtPrescrita = kPrescribedQuantity;
    medicamento.qtSolicitada = kRequestedQuantity;
    medicamento.vlPrecoVenda = kSalePrice;

    SolicitacaoDTO solicitacao;
    solicitacao.coSolicitacaoFarmacia = std::to_string(pedido.solicitacaofarmacia);
    solicitacao.nuCnpj = pedido.cnpj;
    solicitacao.nuCpf = pedido.cpf;
    solicitacao.nuCrm = pedido.crm;
    solicitacao.sgUfCrm = pedido.ufCrm;
    LocalDateTime emissao{pedido.dataprescricao};
    if (pedido.enviarHora) {
        const LocalDateTime now = LocalNow();
        emissao += now - std::chrono::floor<std::chrono::days>(now);
    }
    solicitacao.dtEmissaoReceita = emissao;
    // The tool gets the date alone, never the time of day.
    solicitacao.dnaEstacao = env.extractStationDna(pedido.cnpj, pedido.cpf, pedido.crm, pedido.ufCrm,
                                                   FormatDateDDMMYYYY(pedido.dataprescricao));
    solicitacao.arrMedicamentoDTO.emplace_back(std::move(medicamento));

    const auto resposta = Require(
        env.service.requestAuthorization(solicitacao, usuario, WithProtocols(env, pedido.protocolos)),
        "executarSolicitacao");
    const MedicamentoDTO linha = FirstLine(resposta.arrMedicamentoDTO);
    const std::string& status = resposta.inAutorizacaoSolicitacao;
    if (status != kRequestAuthorized && status != kRequestPartlyAuthorized) {
        env.showMessage(resposta.descMensagemErro + " - " + linha.inAutorizacaoMedicamento);
        return std::nullopt;
    }
    return AuthorizedSale{resposta.nuAutorizacao, Currency::FromDouble(linha.qtAutorizada),
                          Currency::FromDouble(linha.vlPrecoSubsidiadoPaciente),
                          Currency::FromDouble(linha.vlPrecoSubsidiadoMS)};
}

bool RunAuthorizationConfirmation(const PhaseEnvironment& env, const Credentials& cred, std::int32_t solicitacao,
                                  const std::string& autorizacao, std::int32_t numerocupomfiscal)
{
    const auto usuario = BuildCredentials(cred);
    ConfirmacaoDTO confirmacao;
    confirmacao.coSolicitacaoFarmacia = std::to_string(solicitacao);
    confirmacao.nuAutorizacao = autorizacao;
    confirmacao.nuCupomFiscal = std::to_string(numerocupomfiscal);

    const auto resposta = Require(
        env.service.confirmAuthorization(confirmacao, usuario, WithProtocols(env, kLaterPhasesTls)),
        "confirmarAutorizacao");
    const std::string& status = resposta.inAutorizacaoSolicitacao;
    if (status == kAuthorizationConfirmed || status == kAuthorizationAlreadyConfirmed) return true;
    env.showMessage(resposta.descMensagemErro);
    return false;
}

bool RunReceiptConfirmation(const PhaseEnvironment& env, const Credentials& cred, const std::string& autorizacao,
                            std::int32_t numerocupomfiscal, const std::string& codBarras, Currency quantautorizada,
                            Currency valorsubsidiadogoverno, Currency valorsubsidiadopaciente)
{
    MedicamentoDTO medicamento;
    medicamento.coCodigoBarra = codBarras;
    medicamento.qtAutorizada = quantautorizada.ToDouble();
    medicamento.vlPrecoSubsidiadoMS = valorsubsidiadogoverno.ToDouble();
    medicamento.vlPrecoSubsidiadoPaciente = valorsubsidiadopaciente.ToDouble();

    RecebimentoDTO recebimento;
    recebimento.nuAutorizacao = autorizacao;
    recebimento.nuCupomFiscal = std::to_string(numerocupomfiscal);
    recebimento.arrMedicamentoDTO.emplace_back(std::move(medicamento));
    const auto usuario = BuildCredentials(cred);

    const auto resposta =
        Require(env.service.confirmReceipt(recebimento, usuario, WithProtocols(env, kLaterPhasesTls)),
                "confirmarRecebimento");
    if (resposta.codigoRetorno == kReceiptConfirmed) return true;
    env.showMessage(resposta.mensagemRetorno);
    return false;
}

bool RunReversal(const PhaseEnvironment& env, const Credentials& cred, const std::string& numAutorizacao,
                 const std::string& cnpjDigits, const std::string& codBarras)
{
    const auto usuario = BuildCredentials(cred);
    MedicamentoDTO medicamento;
    medicamento.coCodigoBarra = codBarras;
    medicamento.qtDevolvida = kReturnedQuantity;

    EstornoDTO estorno;
    estorno.nuAutorizacao = numAutorizacao;
    estorno.nuCnpj = cnpjDigits;
    estorno.arrMedicamentoDTO.emplace_back(std::move(medicamento));

    const auto resposta = Require(
        env.service.reverseSale(estorno, usuario, WithProtocols(env, kLaterPhasesTls)), "executarEstorno");
    const std::string& status = resposta.inSituacaoEstorno;
    if (status == kReversalDone || status == kReversalPartlyDone) return true;
    env.showMessage(resposta.descMensagemErro);
    return false;
}

} // namespace quintaro
