// The contract ServicoSolicitacaoWS: the five operations of the authorizer
// service, and the registration of the contract and its records.
#pragma once

#include <memory>
#include <string_view>

#include "service/records.h"
#include "service/soap/registry.h"

namespace wsfarmaciapopular {

// Every operation reads in0 (the request) and in1 (the credentials) without
// changing them; the reply record returned belongs to the caller and may be
// absent when the reply carries none.
class ServicoSolicitacaoWS : public soap::IInvokable {
public:
    static constexpr std::string_view IID = "{9218C736-1352-E3E0-A9FF-53914A369AE5}";
    static const soap::InterfaceInfo& Info();

    virtual std::unique_ptr<AutorizacaoDTO> executarSolicitacao(const SolicitacaoDTO* in0,
                                                                const UsuarioFarmaciaDTO* in1) = 0;
    virtual std::unique_ptr<ConfirmacaoAutorizacaoDTO> confirmarAutorizacao(const ConfirmacaoDTO* in0,
                                                                            const UsuarioFarmaciaDTO* in1) = 0;
    virtual std::unique_ptr<ConfirmacaoRecebimentoDTO> confirmarRecebimento(const RecebimentoDTO* in0,
                                                                            const UsuarioFarmaciaDTO* in1) = 0;
    virtual std::unique_ptr<RetornoPesquisaDTO> pesquisarAutorizacoes(const PesquisaDTO* in0,
                                                                      const UsuarioFarmaciaDTO* in1) = 0;
    virtual std::unique_ptr<ConfirmacaoEstornoDTO> executarEstorno(const EstornoDTO* in0,
                                                                   const UsuarioFarmaciaDTO* in1) = 0;
};

// Registers the contract and every record type with the SOAP layer's
// registries. Runs once per process; later calls do nothing.
void RegisterTypes();

} // namespace wsfarmaciapopular
