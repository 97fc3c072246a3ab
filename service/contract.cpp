/*
 * Turns the five typed operations of the contract into calls by name through one SOAP proxy, and
 * tells the SOAP registries about the contract and its records. Each override hands its two
 * records to Call, which passes them to the shared THTTPRIO together with the table from Info and
 * gives the reply back under its own type. That table also carries Bind, the function that wraps a
 * proxy in the contract. RegisterTypes enters the same table, the two array types and the record
 * classes.
 */
#include "service/contract.h"

#include <mutex>

#include "service/endpoints.h"
#include "service/soap/rio.h"

namespace wsfarmaciapopular {
namespace {

// The contract implemented by a proxy: each operation is one call through it.
class ServicoSolicitacaoWSProxy final : public ServicoSolicitacaoWS {
public:
    explicit ServicoSolicitacaoWSProxy(std::shared_ptr<soap::THTTPRIO> rio) : rio_(std::move(rio)) {}

    // The string has to match this operation's entry in Info(), and AutorizacaoDTO the result
    // class named there; the compiler checks neither. The other four operations follow the same
    // pattern.
    std::unique_ptr<AutorizacaoDTO> executarSolicitacao(const SolicitacaoDTO* in0,
                                                        const UsuarioFarmaciaDTO* in1) override
    {
        return Call<AutorizacaoDTO>("executarSolicitacao", in0, in1);
    }
    std::unique_ptr<ConfirmacaoAutorizacaoDTO> confirmarAutorizacao(const ConfirmacaoDTO* in0,
                                                                    const UsuarioFarmaciaDTO* in1) override
    {
        return Call<ConfirmacaoAutorizacaoDTO>("confirmarAutorizacao", in0, in1);
    }
    std::unique_ptr<ConfirmacaoRecebimentoDTO> confirmarRecebimento(const RecebimentoDTO* in0,
                                                                    const UsuarioFarmaciaDTO* in1) override
    {
        return Call<ConfirmacaoRecebimentoDTO>("confirmarRecebimento", in0, in1);
    }
    std::unique_ptr<RetornoPesquisaDTO> pesquisarAutorizacoes(const PesquisaDTO* in0,
                                                              const UsuarioFarmaciaDTO* in1) override
    {
        return Call<RetornoPesquisaDTO>("pesquisarAutorizacoes", in0, in1);
    }
    std::unique_ptr<ConfirmacaoEstornoDTO> executarEstorno(const EstornoDTO* in0,
                                                           const UsuarioFarmaciaDTO* in1) override
    {
        return Call<ConfirmacaoEstornoDTO>("executarEstorno", in0, in1);
    }

private:
    // R serves only to type the reply, so it must be the result class Info() lists for the method.
    // An exception from Invoke passes straight on to the caller.
    template <class R>
    std::unique_ptr<R> Call(std::string_view method, const soap::TRemotable* in0, const soap::TRemotable* in1)
    {
        // A null result stays null through the release and the cast below, so the caller then gets
        // an empty pointer.
        std::unique_ptr<soap::TRemotable> result = rio_->Invoke(Info(), method, in0, in1);
        // The reader makes the result class or a class derived from it.
        return std::unique_ptr<R>(static_cast<R*>(result.release()));
    }

    // Shared, so the proxy lives at least as long as this object, even after the caller drops its
    // own reference.
    std::shared_ptr<soap::THTTPRIO> rio_;
};

// Reached through its address in Info(), so code that holds only the table can make the contract
// object although its class is local to this file.
std::shared_ptr<soap::IInvokable> Bind(std::shared_ptr<soap::THTTPRIO> rio)
{
    return std::make_shared<ServicoSolicitacaoWSProxy>(std::move(rio));
}

} // namespace

const soap::InterfaceInfo& ServicoSolicitacaoWS::Info()
{
    // Built on the first call and kept until the process ends. The record classes are given as
    // functions and not called here, so building this table builds none of their descriptions.
    static const soap::InterfaceInfo info{
        "ServicoSolicitacaoWS",
        IID,
        {
            {"executarSolicitacao",
             {{"in0", &SolicitacaoDTO::StaticClass}, {"in1", &UsuarioFarmaciaDTO::StaticClass}},
             &AutorizacaoDTO::StaticClass},
            {"confirmarAutorizacao",
             {{"in0", &ConfirmacaoDTO::StaticClass}, {"in1", &UsuarioFarmaciaDTO::StaticClass}},
             &ConfirmacaoAutorizacaoDTO::StaticClass},
            {"confirmarRecebimento",
             {{"in0", &RecebimentoDTO::StaticClass}, {"in1", &UsuarioFarmaciaDTO::StaticClass}},
             &ConfirmacaoRecebimentoDTO::StaticClass},
            {"pesquisarAutorizacoes",
             {{"in0", &PesquisaDTO::StaticClass}, {"in1", &UsuarioFarmaciaDTO::StaticClass}},
             &RetornoPesquisaDTO::StaticClass},
            {"executarEstorno",
             {{"in0", &EstornoDTO::StaticClass}, {"in1", &UsuarioFarmaciaDTO::StaticClass}},
             &ConfirmacaoEstornoDTO::StaticClass},
        },
        &Bind,
    };
    return info;
}

void RegisterTypes()
{
    static std::once_flag once;
    // If a registration throws, call_once leaves the flag unset and the next call runs the whole
    // block again from its start. Other threads that arrive meanwhile wait for it to finish.
    std::call_once(once, [] {
        const std::string ns(NamespaceServico);
        soap::InvRegistry().RegisterInterface(ServicoSolicitacaoWS::Info(), ns, "UTF-8");
        soap::InvRegistry().RegisterDefaultSOAPAction(ServicoSolicitacaoWS::IID, "");

        auto& types = soap::RemClassRegistry();
        types.RegisterXSInfo(ArrayOfItemPesquisaDTOInfo, ns, "ArrayOfItemPesquisaDTO");
        types.RegisterXSInfo(ArrayOfMedicamentoDTOInfo, ns, "ArrayOfMedicamentoDTO");
        // Each class is registered under the name in its own ClassInfo, so a change there changes
        // the registered name too. The list is kept by hand: a new record class has to be added
        // here as well.
        for (const soap::ClassInfo* cls : {
                 &MedicamentoDTO::StaticClass(), &ConfirmacaoEstornoDTO::StaticClass(), &EstornoDTO::StaticClass(),
                 &RecebimentoDTO::StaticClass(), &ConfirmacaoAutorizacaoDTO::StaticClass(),
                 &ConfirmacaoRecebimentoDTO::StaticClass(), &AutorizacaoDTO::StaticClass(),
                 &ConfirmacaoDTO::StaticClass(), &SolicitacaoDTO::StaticClass(), &ItemPesquisaDTO::StaticClass(),
                 &RetornoPesquisaDTO::StaticClass(), &PesquisaDTO::StaticClass(), &UsuarioDTO::StaticClass(),
                 &UsuarioFarmaciaDTO::StaticClass()})
            types.RegisterXSClass(*cls, ns, std::string(cls->name));
    });
}

} // namespace wsfarmaciapopular
