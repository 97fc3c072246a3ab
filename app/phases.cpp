// The four phases of the test transaction, as methods of the window: each
// reads what it needs of the window and its run state and hands it to the
// phase logic.
#include "app/frm_quintaro.h"

namespace quintaro {
namespace {

// All four strings share one type and are matched to the members of Credenciais by position, so a
// swapped pair would still compile. Callers must keep login, password, seller's login, seller's
// password.
Credenciais MakeCredenciais(const std::string& login, const std::string& senha, const std::string& usuariovendedor,
                            const std::string& senhavendedor)
{
    return {login, senha, usuariovendedor, senhavendedor};
}

} // namespace

// Built afresh for each phase call, so each phase gets the hooks that seams_ holds at that moment.
PhaseEnvironment TFrmQuintaro::PhaseEnv()
{
    PhaseEnvironment env;
    env.obtemServico = seams_.ObtemServico;
    env.mostraMensagem = seams_.showMessage;
    // Binds the raw this pointer, so the environment must not outlive the window. The phase
    // supplies the five string arguments when it calls.
    env.extraiDNAEstacao = std::bind_front(&TFrmQuintaro::ExtraiDNAEstacao, this);
    return env;
}

// Gathers the arguments, CodBarras and the check boxes into one request. An approval is kept in
// four members rather than returned, because the later phases read them: NumAutorizacao,
// quantautorizada and the two subsidy values.
bool TFrmQuintaro::PreAutorizacaoFarmaciaPopular(const std::string& Login, const std::string& Senha,
                                                 const std::string& LoginVendedor, const std::string& SenhaVendedor,
                                                 soap::TDateTime dataprescricao, std::int32_t solicitacaofarmacia,
                                                 const std::string& cnpj, const std::string& cpf,
                                                 const std::string& crm, const std::string& UFcrm)
{
    PreAutorizacaoPedido pedido;
    pedido.dataprescricao = dataprescricao;
    pedido.solicitacaofarmacia = solicitacaofarmacia;
    pedido.cnpj = cnpj;
    pedido.cpf = cpf;
    pedido.crm = crm;
    pedido.ufCrm = UFcrm;
    pedido.codBarras = CodBarras;
    using wsfarmaciapopular::TlsVersion;
    const std::pair<const QCheckBox*, TlsVersion> boxes[] = {{&CheckBox2, TlsVersion::SSL2}, {&CheckBox3, TlsVersion::SSL3},
                                                           {&CheckBox4, TlsVersion::TLS1}, {&CheckBox5, TlsVersion::TLS11},
                                                           {&CheckBox6, TlsVersion::TLS12}};
    // Each ticked box adds its version, so several can be offered together; with none ticked,
    // protocolos stays as PreAutorizacaoPedido initialises it.
    for (const auto& [box, version] : boxes)
        if (box->isChecked()) pedido.protocolos.Include(version);
    pedido.enviarHora = CheckBox1.isChecked();

    const auto autorizado =
        PreAutorizacao(PhaseEnv(), MakeCredenciais(Login, Senha, LoginVendedor, SenhaVendedor), pedido);
    // Leaving before the assignments means a refusal does not touch the results of an earlier
    // approval.
    if (!autorizado) return false;
    NumAutorizacao = autorizado->numAutorizacao;
    quantautorizada = autorizado->quantautorizada;
    valorsubsidiadopaciente = autorizado->valorsubsidiadopaciente;
    valorsubsidiadogoverno = autorizado->valorsubsidiadogoverno;
    return true;
}

bool TFrmQuintaro::Autorizacao(const std::string& login, const std::string& senha, const std::string& usuariovendedor,
                               const std::string& senhavendedor, std::int32_t solicitacao,
                               const std::string& autorizacao, std::int32_t numerocupomfiscal)
{
    return ConfirmaAutorizacao(PhaseEnv(), MakeCredenciais(login, senha, usuariovendedor, senhavendedor),
                               solicitacao, autorizacao, numerocupomfiscal);
}

bool TFrmQuintaro::ConfirmaRecebimento(const std::string& login, const std::string& senha,
                                       const std::string& usuariovendedor, const std::string& senhavendedor,
                                       const std::string& autorizacao, std::int32_t numerocupomfiscal)
{
    // The quintaro:: prefix is needed: inside the class the plain name finds this method and hides
    // the free function. Note that valorsubsidiadogoverno goes before valorsubsidiadopaciente, the
    // reverse of the order in which PreAutorizacaoFarmaciaPopular stores them.
    return quintaro::ConfirmaRecebimento(PhaseEnv(), MakeCredenciais(login, senha, usuariovendedor, senhavendedor),
                                         autorizacao, numerocupomfiscal, CodBarras, quantautorizada,
                                         valorsubsidiadogoverno, valorsubsidiadopaciente);
}

// Takes no authorization number: it reverses the one in NumAutorizacao, so an approved
// pre-authorization must have come first.
bool TFrmQuintaro::ExtornoFarmaciaPopular(const std::string& login, const std::string& senha,
                                          const std::string& usuariovendedor, const std::string& senhavendedor)
{
    // The CNPJ as the field holds it now: it may have been edited during the
    // countdown.
    return Estorno(PhaseEnv(), MakeCredenciais(login, senha, usuariovendedor, senhavendedor), NumAutorizacao,
                   ExtraiNumero(EdtCNPJ.text().toStdString()), CodBarras);
}

} // namespace quintaro
