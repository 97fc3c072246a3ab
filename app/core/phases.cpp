/*
 * Carries out the four steps of one test sale: pre-authorization, its confirmation, confirmation
 * of receipt and reversal. Each step gets a service object from the environment, fills a request
 * and a credentials record, makes one call and judges the reply by its status code. A refusal is
 * shown through mostraMensagem and returned as false or nullopt, while a reply without a record
 * throws. Nothing is kept between steps: the authorization number and amounts from PreAutorizacao
 * reach the later ones as arguments.
 */
#include "app/core/phases.h"

#include "app/core/date_text.h"
#include "service/status_codes.h"

namespace quintaro {
namespace {

using namespace wsfarmaciapopular;

// The test sale: one box of the chosen medicine, returned whole by the reversal.
constexpr double kPrescribedQuantity = 1.0;
// Equal to kReturnedQuantity; changing one alone would make the reversal return more or less than
// was requested.
constexpr double kRequestedQuantity = 30.0;
constexpr double kReturnedQuantity = 30.0;
constexpr double kSalePrice = 0.99;

// Built anew in each step and owned by it, so these copies of the passwords go when the step ends,
// also by an exception.
std::unique_ptr<UsuarioFarmaciaDTO> BuildCredenciais(const Credenciais& cred)
{
    auto usuario = std::make_unique<UsuarioFarmaciaDTO>();
    usuario->usuarioFarmacia(cred.login);
    // Assigned in place: a setter's by-value argument would leave a copy
    // behind. The record wipes its own when it goes.
    usuario->senhaFarmacia() = cred.senha;
    usuario->usuarioVendedor(cred.usuarioVendedor);
    usuario->senhaVendedor() = cred.senhaVendedor;
    return usuario;
}

// Used by the three steps after PreAutorizacao, which offers the versions in its request instead.
// The operator's choice of versions therefore affects the first step alone.
std::shared_ptr<ServicoSolicitacaoWS> ProxyWithAllProtocols(const PhaseEnvironment& env)
{
    wsfarmaciapopular::ServiceOptions options;
    options.protocols = AllTlsVersions();
    return env.obtemServico(options);
}

template <class R>
std::unique_ptr<R> Require(std::unique_ptr<R> reply, const char* operation)
{
    // Lets the callers use the reply without a null check. ExplainFailure reports this exception
    // as ReplyNotSoap.
    if (!reply)
        throw ENoReplyRecord(std::string("The service's reply to ") + operation + " carried no result record");
    return reply;
}

// The first medicine line of a reply; an empty one when the reply has none.
const MedicamentoDTO& FirstLine(const ArrayOfMedicamentoDTO& lines)
{
    // Static, so that the reference outlives the call. When a line exists the result points into
    // the reply, which must then be kept for as long as the line is used.
    static const MedicamentoDTO none;
    return lines.Length() > 0 && lines[0] ? *lines[0] : none;
}

} // namespace

std::optional<Autorizado> PreAutorizacao(const PhaseEnvironment& env, const Credenciais& cred,
                                         const PreAutorizacaoPedido& pedido)
{
    wsfarmaciapopular::ServiceOptions options;
    options.protocols = pedido.protocolos;
    const auto servico = env.obtemServico(options);
    const auto usuario = BuildCredenciais(cred);

    auto medicamento = std::make_unique<MedicamentoDTO>();
    medicamento->coCodigoBarra(pedido.codBarras);
    medicamento->qtPrescrita(kPrescribedQuantity);
    medicamento->qtSolicitada(kRequestedQuantity);
    medicamento->vlPrecoVenda(kSalePrice);

    auto solicitacao = std::make_unique<SolicitacaoDTO>();
    solicitacao->coSolicitacaoFarmacia(std::to_string(pedido.solicitacaofarmacia));
    solicitacao->nuCnpj(pedido.cnpj);
    solicitacao->nuCpf(pedido.cpf);
    solicitacao->nuCrm(pedido.crm);
    solicitacao->sgUfCrm(pedido.ufCrm);
    // The time is added, not substituted, so dataprescricao must hold a date without a time of its
    // own.
    const wsfarmaciapopular::TDateTime emissao =
        pedido.enviarHora ? pedido.dataprescricao + wsfarmaciapopular::TimeOfDayNow() : pedido.dataprescricao;
    solicitacao->dtEmissaoReceita(std::make_unique<TXSDateTime>(emissao));
    // The tool gets the date alone, never the time of day.
    solicitacao->dnaEstacao(env.extraiDNAEstacao(pedido.cnpj, pedido.cpf, pedido.crm, pedido.ufCrm,
                                                 FormatDateDDMMYYYY(pedido.dataprescricao)));
    // Ownership moves to the request; medicamento is null from here on.
    solicitacao->arrMedicamentoDTO().Add(std::move(medicamento));

    const auto resposta =
        Require(servico->executarSolicitacao(solicitacao.get(), usuario.get()), "executarSolicitacao");
    const MedicamentoDTO& linha = FirstLine(resposta->arrMedicamentoDTO());
    const std::string& status = resposta->inAutorizacaoSolicitacao();
    // A partial authorization passes too, so the amounts returned below come from the reply and
    // not from the constants requested.
    if (status != kSolicitacaoAutorizada && status != kSolicitacaoAutorizadaParcialmente) {
        env.mostraMensagem(resposta->descMensagemErro() + " - " + linha.inAutorizacaoMedicamento());
        return std::nullopt;
    }
    // The patient's share comes before the government's here, but ConfirmaRecebimento takes them
    // the other way round. Both are Currency, so a swap would compile unnoticed.
    return Autorizado{resposta->nuAutorizacao(), Currency::FromDouble(linha.qtAutorizada()),
                      Currency::FromDouble(linha.vlPrecoSubsidiadoPaciente()),
                      Currency::FromDouble(linha.vlPrecoSubsidiadoMS())};
}

bool ConfirmaAutorizacao(const PhaseEnvironment& env, const Credenciais& cred, std::int32_t solicitacao,
                         const std::string& autorizacao, std::int32_t numerocupomfiscal)
{
    const auto servico = ProxyWithAllProtocols(env);
    const auto usuario = BuildCredenciais(cred);
    auto confirmacao = std::make_unique<ConfirmacaoDTO>();
    confirmacao->coSolicitacaoFarmacia(std::to_string(solicitacao));
    confirmacao->nuAutorizacao(autorizacao);
    confirmacao->nuCupomFiscal(std::to_string(numerocupomfiscal));

    const auto resposta =
        Require(servico->confirmarAutorizacao(confirmacao.get(), usuario.get()), "confirmarAutorizacao");
    const std::string& status = resposta->inAutorizacaoSolicitacao();
    // An authorization confirmed earlier counts as success, so repeating this step does no harm to
    // the result.
    if (status == kAutorizacaoConfirmada || status == kAutorizacaoJaConfirmada) return true;
    env.mostraMensagem(resposta->descMensagemErro());
    return false;
}

bool ConfirmaRecebimento(const PhaseEnvironment& env, const Credenciais& cred, const std::string& autorizacao,
                         std::int32_t numerocupomfiscal, const std::string& codBarras, Currency quantautorizada,
                         Currency valorsubsidiadogoverno, Currency valorsubsidiadopaciente)
{
    const auto servico = ProxyWithAllProtocols(env);
    auto medicamento = std::make_unique<MedicamentoDTO>();
    medicamento->coCodigoBarra(codBarras);
    // The amounts are those the service authorized, sent back to it with the MS field taking the
    // government's share.
    medicamento->qtAutorizada(quantautorizada.ToDouble());
    medicamento->vlPrecoSubsidiadoMS(valorsubsidiadogoverno.ToDouble());
    medicamento->vlPrecoSubsidiadoPaciente(valorsubsidiadopaciente.ToDouble());

    auto recebimento = std::make_unique<RecebimentoDTO>();
    recebimento->nuAutorizacao(autorizacao);
    recebimento->nuCupomFiscal(std::to_string(numerocupomfiscal));
    recebimento->arrMedicamentoDTO().Add(std::move(medicamento));
    const auto usuario = BuildCredenciais(cred);

    const auto resposta =
        Require(servico->confirmarRecebimento(recebimento.get(), usuario.get()), "confirmarRecebimento");
    // This reply has its own code and message fields, and a single code passes.
    if (resposta->codigoRetorno() == kRecebimentoConfirmado) return true;
    env.mostraMensagem(resposta->mensagemRetorno());
    return false;
}

bool Estorno(const PhaseEnvironment& env, const Credenciais& cred, const std::string& numAutorizacao,
             const std::string& cnpjDigits, const std::string& codBarras)
{
    const auto servico = ProxyWithAllProtocols(env);
    const auto usuario = BuildCredenciais(cred);
    auto medicamento = std::make_unique<MedicamentoDTO>();
    medicamento->coCodigoBarra(codBarras);
    medicamento->qtDevolvida(kReturnedQuantity);

    auto estorno = std::make_unique<EstornoDTO>();
    estorno->nuAutorizacao(numAutorizacao);
    estorno->nuCnpj(cnpjDigits);
    estorno->arrMedicamentoDTO().Add(std::move(medicamento));

    const auto resposta = Require(servico->executarEstorno(estorno.get(), usuario.get()), "executarEstorno");
    const std::string& status = resposta->inSituacaoEstorno();
    // A partial reversal passes as well; any other status shows the service's message.
    if (status == kEstornoRealizado || status == kEstornoParcial) return true;
    env.mostraMensagem(resposta->descMensagemErro());
    return false;
}

} // namespace quintaro
