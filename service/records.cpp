/*
 * Describes the service's records to the SOAP layer as data: for each class a name, an optional
 * parent, its properties and a function that creates an instance. Each description is a static
 * inside StaticClass(), built on first use and shared from then on. Records that hold a list point
 * to one of two array descriptions, which lead on to the class of the elements. The destructors
 * release lists and dates in a set order, and the credentials record wipes its secrets before its
 * fields go.
 */
#include "service/records.h"

namespace wsfarmaciapopular {

// The element class is given as a function, not as a finished description. Nothing is therefore
// built while the program's globals are being initialised, and the order in which source files are
// initialised does not matter for it.
const soap::ArrayTypeInfo ArrayOfMedicamentoDTOInfo{"ArrayOfMedicamentoDTO", &MedicamentoDTO::StaticClass};
const soap::ArrayTypeInfo ArrayOfItemPesquisaDTOInfo{"ArrayOfItemPesquisaDTO", &ItemPesquisaDTO::StaticClass};

// The element of the medication lists in requests and replies alike, so one class carries the
// quantities asked for as well as those authorized, returned and reversed. A property added here
// appears in the lists of all those records.
const soap::ClassInfo& MedicamentoDTO::StaticClass()
{
    // The properties stand in alphabetical order, as in the other records here. The names are
    // written without the F that the fields behind them carry, as in arrMedicamentoDTO for
    // FarrMedicamentoDTO.
    static const soap::ClassInfo info{"MedicamentoDTO", nullptr, {
        SOAP_PROPERTY(MedicamentoDTO, coCodigoBarra),
        SOAP_PROPERTY(MedicamentoDTO, dsUnidApresentacao),
        SOAP_PROPERTY(MedicamentoDTO, inAutorizacaoEstorno),
        SOAP_PROPERTY(MedicamentoDTO, inAutorizacaoMedicamento),
        SOAP_PROPERTY(MedicamentoDTO, qtAutorizada),
        SOAP_PROPERTY(MedicamentoDTO, qtDevolvida),
        SOAP_PROPERTY(MedicamentoDTO, qtEstornada),
        SOAP_PROPERTY(MedicamentoDTO, qtPrescrita),
        SOAP_PROPERTY(MedicamentoDTO, qtSolicitada),
        SOAP_PROPERTY(MedicamentoDTO, statusTransacao),
        SOAP_PROPERTY(MedicamentoDTO, vlPrecoSubsidiadoMS),
        SOAP_PROPERTY(MedicamentoDTO, vlPrecoSubsidiadoPaciente),
        SOAP_PROPERTY(MedicamentoDTO, vlPrecoSubsidiadoPacientePosEstorno),
        SOAP_PROPERTY(MedicamentoDTO, vlPrecoVenda),
        SOAP_PROPERTY(MedicamentoDTO, vlrSubsidiadoMSPosEstorno),
        SOAP_PROPERTY(MedicamentoDTO, vlrTotalVendaPosEstorno),
    }, soap::Create<MedicamentoDTO>};
    return info;
}

// The request of executarSolicitacao. Its list goes through SOAP_ARRAY_PROPERTY, which also takes
// the array description, because the element class has to be known besides the property itself.
const soap::ClassInfo& SolicitacaoDTO::StaticClass()
{
    static const soap::ClassInfo info{"SolicitacaoDTO", nullptr, {
        SOAP_ARRAY_PROPERTY(SolicitacaoDTO, arrMedicamentoDTO, ArrayOfMedicamentoDTOInfo),
        SOAP_PROPERTY(SolicitacaoDTO, coSolicitacaoFarmacia),
        SOAP_PROPERTY(SolicitacaoDTO, dnaEstacao),
        SOAP_PROPERTY(SolicitacaoDTO, dtEmissaoReceita),
        SOAP_PROPERTY(SolicitacaoDTO, nuCnpj),
        SOAP_PROPERTY(SolicitacaoDTO, nuCpf),
        SOAP_PROPERTY(SolicitacaoDTO, nuCrm),
        SOAP_PROPERTY(SolicitacaoDTO, sgUfCrm),
    }, soap::Create<SolicitacaoDTO>};
    return info;
}

// The body runs before the members' own destructors, so the list is emptied first and the date
// released next, whatever order the fields are declared in.
SolicitacaoDTO::~SolicitacaoDTO()
{
    FarrMedicamentoDTO.Clear();
    FdtEmissaoReceita.reset();
}

// The reply to executarSolicitacao. It reports trouble in descMensagemErro, while the replies
// about receipts and searches use codigoRetorno and mensagemRetorno; code that explains a refusal
// has to look at the right pair for each reply.
const soap::ClassInfo& AutorizacaoDTO::StaticClass()
{
    static const soap::ClassInfo info{"AutorizacaoDTO", nullptr, {
        SOAP_ARRAY_PROPERTY(AutorizacaoDTO, arrMedicamentoDTO, ArrayOfMedicamentoDTOInfo),
        SOAP_PROPERTY(AutorizacaoDTO, coSolicitacaoFarmacia),
        SOAP_PROPERTY(AutorizacaoDTO, descMensagemErro),
        SOAP_PROPERTY(AutorizacaoDTO, inAutorizacaoSolicitacao),
        SOAP_PROPERTY(AutorizacaoDTO, noPessoa),
        SOAP_PROPERTY(AutorizacaoDTO, nuAutorizacao),
    }, soap::Create<AutorizacaoDTO>};
    return info;
}

AutorizacaoDTO::~AutorizacaoDTO()
{
    FarrMedicamentoDTO.Clear();
}

// The request of confirmarAutorizacao. It has no medication list: the confirmation refers to the
// authorization by nuAutorizacao and adds the receipt number in nuCupomFiscal.
const soap::ClassInfo& ConfirmacaoDTO::StaticClass()
{
    static const soap::ClassInfo info{"ConfirmacaoDTO", nullptr, {
        SOAP_PROPERTY(ConfirmacaoDTO, coSolicitacaoFarmacia),
        SOAP_PROPERTY(ConfirmacaoDTO, descMensagem),
        SOAP_PROPERTY(ConfirmacaoDTO, nuAutorizacao),
        SOAP_PROPERTY(ConfirmacaoDTO, nuCupomFiscal),
    }, soap::Create<ConfirmacaoDTO>};
    return info;
}

// Repeats the six properties of AutorizacaoDTO and adds nuCupomFiscal and statusConfirmacao. The
// parent is null, so the two descriptions are independent and a change to the shared properties
// must be made in both.
const soap::ClassInfo& ConfirmacaoAutorizacaoDTO::StaticClass()
{
    static const soap::ClassInfo info{"ConfirmacaoAutorizacaoDTO", nullptr, {
        SOAP_ARRAY_PROPERTY(ConfirmacaoAutorizacaoDTO, arrMedicamentoDTO, ArrayOfMedicamentoDTOInfo),
        SOAP_PROPERTY(ConfirmacaoAutorizacaoDTO, coSolicitacaoFarmacia),
        SOAP_PROPERTY(ConfirmacaoAutorizacaoDTO, descMensagemErro),
        SOAP_PROPERTY(ConfirmacaoAutorizacaoDTO, inAutorizacaoSolicitacao),
        SOAP_PROPERTY(ConfirmacaoAutorizacaoDTO, noPessoa),
        SOAP_PROPERTY(ConfirmacaoAutorizacaoDTO, nuAutorizacao),
        SOAP_PROPERTY(ConfirmacaoAutorizacaoDTO, nuCupomFiscal),
        SOAP_PROPERTY(ConfirmacaoAutorizacaoDTO, statusConfirmacao),
    }, soap::Create<ConfirmacaoAutorizacaoDTO>};
    return info;
}

ConfirmacaoAutorizacaoDTO::~ConfirmacaoAutorizacaoDTO()
{
    FarrMedicamentoDTO.Clear();
}

// The request of confirmarRecebimento; unlike ConfirmacaoDTO it carries the medication list again,
// next to the authorization and receipt numbers.
const soap::ClassInfo& RecebimentoDTO::StaticClass()
{
    static const soap::ClassInfo info{"RecebimentoDTO", nullptr, {
        SOAP_ARRAY_PROPERTY(RecebimentoDTO, arrMedicamentoDTO, ArrayOfMedicamentoDTOInfo),
        SOAP_PROPERTY(RecebimentoDTO, nuAutorizacao),
        SOAP_PROPERTY(RecebimentoDTO, nuCupomFiscal),
    }, soap::Create<RecebimentoDTO>};
    return info;
}

RecebimentoDTO::~RecebimentoDTO()
{
    FarrMedicamentoDTO.Clear();
}

// The reply to confirmarRecebimento. Here the receipt number is called cupomVinculado, not
// nuCupomFiscal as in the request.
const soap::ClassInfo& ConfirmacaoRecebimentoDTO::StaticClass()
{
    static const soap::ClassInfo info{"ConfirmacaoRecebimentoDTO", nullptr, {
        SOAP_ARRAY_PROPERTY(ConfirmacaoRecebimentoDTO, arrMedicamentoDTO, ArrayOfMedicamentoDTOInfo),
        SOAP_PROPERTY(ConfirmacaoRecebimentoDTO, codigoRetorno),
        SOAP_PROPERTY(ConfirmacaoRecebimentoDTO, cupomVinculado),
        SOAP_PROPERTY(ConfirmacaoRecebimentoDTO, mensagemRetorno),
        SOAP_PROPERTY(ConfirmacaoRecebimentoDTO, nuAutorizacao),
        SOAP_PROPERTY(ConfirmacaoRecebimentoDTO, statusRecebimento),
    }, soap::Create<ConfirmacaoRecebimentoDTO>};
    return info;
}

ConfirmacaoRecebimentoDTO::~ConfirmacaoRecebimentoDTO()
{
    FarrMedicamentoDTO.Clear();
}

// The request of executarEstorno: the authorization, the CNPJ and the list of medications
// concerned.
const soap::ClassInfo& EstornoDTO::StaticClass()
{
    static const soap::ClassInfo info{"EstornoDTO", nullptr, {
        SOAP_ARRAY_PROPERTY(EstornoDTO, arrMedicamentoDTO, ArrayOfMedicamentoDTOInfo),
        SOAP_PROPERTY(EstornoDTO, nuAutorizacao),
        SOAP_PROPERTY(EstornoDTO, nuCnpj),
    }, soap::Create<EstornoDTO>};
    return info;
}

EstornoDTO::~EstornoDTO()
{
    FarrMedicamentoDTO.Clear();
}

// The reply to executarEstorno. It gives the reversal a number of its own, nuEstorno, and does not
// repeat nuAutorizacao, so the caller has to keep the link between the two.
const soap::ClassInfo& ConfirmacaoEstornoDTO::StaticClass()
{
    static const soap::ClassInfo info{"ConfirmacaoEstornoDTO", nullptr, {
        SOAP_ARRAY_PROPERTY(ConfirmacaoEstornoDTO, arrMedicamentoDTO, ArrayOfMedicamentoDTOInfo),
        SOAP_PROPERTY(ConfirmacaoEstornoDTO, descMensagemErro),
        SOAP_PROPERTY(ConfirmacaoEstornoDTO, inSituacaoEstorno),
        SOAP_PROPERTY(ConfirmacaoEstornoDTO, nuEstorno),
    }, soap::Create<ConfirmacaoEstornoDTO>};
    return info;
}

ConfirmacaoEstornoDTO::~ConfirmacaoEstornoDTO()
{
    FarrMedicamentoDTO.Clear();
}

// The request of pesquisarAutorizacoes. One call asks for one page, chosen by numeroPagina, within
// the period from dataInicio to dataFim.
const soap::ClassInfo& PesquisaDTO::StaticClass()
{
    static const soap::ClassInfo info{"PesquisaDTO", nullptr, {
        SOAP_PROPERTY(PesquisaDTO, dataFim),
        SOAP_PROPERTY(PesquisaDTO, dataInicio),
        SOAP_PROPERTY(PesquisaDTO, nuCnpj),
        SOAP_PROPERTY(PesquisaDTO, nuCnpjMatriz),
        SOAP_PROPERTY(PesquisaDTO, numeroPagina),
        SOAP_PROPERTY(PesquisaDTO, statusTransacao),
    }, soap::Create<PesquisaDTO>};
    return info;
}

PesquisaDTO::~PesquisaDTO()
{
    FdataFim.reset();
    FdataInicio.reset();
}

// Carries all six properties of the request back under the same names, then the items and the
// totals. quantidadePaginas counts pages, while totalTransacoes and totalTransacoesPagina separate
// the whole result from the current page.
const soap::ClassInfo& RetornoPesquisaDTO::StaticClass()
{
    static const soap::ClassInfo info{"RetornoPesquisaDTO", nullptr, {
        SOAP_ARRAY_PROPERTY(RetornoPesquisaDTO, arrItemPesquisaDTO, ArrayOfItemPesquisaDTOInfo),
        SOAP_PROPERTY(RetornoPesquisaDTO, codigoRetorno),
        SOAP_PROPERTY(RetornoPesquisaDTO, dataFim),
        SOAP_PROPERTY(RetornoPesquisaDTO, dataInicio),
        SOAP_PROPERTY(RetornoPesquisaDTO, mensagemRetorno),
        SOAP_PROPERTY(RetornoPesquisaDTO, nuCnpj),
        SOAP_PROPERTY(RetornoPesquisaDTO, nuCnpjMatriz),
        SOAP_PROPERTY(RetornoPesquisaDTO, numeroPagina),
        SOAP_PROPERTY(RetornoPesquisaDTO, quantidadePaginas),
        SOAP_PROPERTY(RetornoPesquisaDTO, statusTransacao),
        SOAP_PROPERTY(RetornoPesquisaDTO, totalTransacoes),
        SOAP_PROPERTY(RetornoPesquisaDTO, totalTransacoesPagina),
    }, soap::Create<RetornoPesquisaDTO>};
    return info;
}

// Emptying the list comes first; each item that is destroyed then runs its own destructor, which
// clears that item's medications and dates.
RetornoPesquisaDTO::~RetornoPesquisaDTO()
{
    FarrItemPesquisaDTO.Clear();
    FdataFim.reset();
    FdataInicio.reset();
}

// The middle level of a search reply: RetornoPesquisaDTO holds these items, and each of them holds
// its own MedicamentoDTO list.
const soap::ClassInfo& ItemPesquisaDTO::StaticClass()
{
    static const soap::ClassInfo info{"ItemPesquisaDTO", nullptr, {
        SOAP_ARRAY_PROPERTY(ItemPesquisaDTO, arrMedicamentoDTO, ArrayOfMedicamentoDTOInfo),
        SOAP_PROPERTY(ItemPesquisaDTO, coSolicitacaoFarmacia),
        SOAP_PROPERTY(ItemPesquisaDTO, dtAutorizacao),
        SOAP_PROPERTY(ItemPesquisaDTO, dtRecebimento),
        SOAP_PROPERTY(ItemPesquisaDTO, dtSolicitacao),
        SOAP_PROPERTY(ItemPesquisaDTO, nuAutorizacao),
        SOAP_PROPERTY(ItemPesquisaDTO, nuCpf),
        SOAP_PROPERTY(ItemPesquisaDTO, nuCrm),
        SOAP_PROPERTY(ItemPesquisaDTO, nuCupomFiscal),
        SOAP_PROPERTY(ItemPesquisaDTO, sgUfCrm),
    }, soap::Create<ItemPesquisaDTO>};
    return info;
}

ItemPesquisaDTO::~ItemPesquisaDTO()
{
    FarrMedicamentoDTO.Clear();
    FdtAutorizacao.reset();
    FdtRecebimento.reset();
    FdtSolicitacao.reset();
}

// The wipe must happen in the body, while the password fields still exist. Members of a derived
// class are already destroyed by then, so a secret added to a subclass would need a wipe in that
// subclass's own destructor.
UsuarioDTO::~UsuarioDTO() { soap::WipeSecrets(*this); }

// The two passwords are declared with SOAP_SECRET_PROPERTY and the two user names with the plain
// macro; a new password field belongs with the first two.
const soap::ClassInfo& UsuarioDTO::StaticClass()
{
    static const soap::ClassInfo info{"UsuarioDTO", nullptr, {
        SOAP_SECRET_PROPERTY(UsuarioDTO, senhaFarmacia),
        SOAP_SECRET_PROPERTY(UsuarioDTO, senhaVendedor),
        SOAP_PROPERTY(UsuarioDTO, usuarioFarmacia),
        SOAP_PROPERTY(UsuarioDTO, usuarioVendedor),
    }, soap::Create<UsuarioDTO>};
    return info;
}

const soap::ClassInfo& UsuarioFarmaciaDTO::StaticClass()
{
    // Adds no property of its own: the four credentials come from the parent description. That one
    // is built by the call here, before this one is complete, so UsuarioDTO's description must
    // never refer back by calling this function.
    static const soap::ClassInfo info{"UsuarioFarmaciaDTO", &UsuarioDTO::StaticClass(), {},
                                      soap::Create<UsuarioFarmaciaDTO>};
    return info;
}

} // namespace wsfarmaciapopular
