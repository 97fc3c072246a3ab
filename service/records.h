// The records the authorizer service exchanges, and their two array types.
// Every property lives in a private field F<name>; the order of the fields is
// the declared order, which the SOAP layer follows on the wire.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "service/soap/remotable.h"

namespace wsfarmaciapopular {

// Declared ahead because the two aliases name these classes before their definitions. The name
// alone is enough for an alias; code that creates or destroys elements needs the full class.
class MedicamentoDTO;
class ItemPesquisaDTO;
using ArrayOfMedicamentoDTO = soap::RemotableArray<MedicamentoDTO>;
using ArrayOfItemPesquisaDTO = soap::RemotableArray<ItemPesquisaDTO>;

// The extern is needed because a const at namespace scope is otherwise private to each source
// file. The type registry recognises an array type by the address of its info object, so the whole
// program must share one object per array type.
extern const soap::ArrayTypeInfo ArrayOfMedicamentoDTOInfo;
// The reader takes the element class from such an object and uses it as the expected class of
// every child of the array element.
extern const soap::ArrayTypeInfo ArrayOfItemPesquisaDTOInfo;

// Element type of each arrMedicamentoDTO array below. Quantities and prices are binary doubles, so
// 0.1 + 0.2 is not exactly 0.3 and equality tests on totals can fail. A nil number in a reply is
// read as 0, so 0 does not prove that an amount was sent.
class MedicamentoDTO : public soap::TRemotable {
    // The reader matches child elements to properties by exact, case-sensitive name, so renaming a
    // property also changes which element fills it.
    SOAP_REMOTABLE_CLASS()
    SOAP_FIELD(std::string, coCodigoBarra)
    SOAP_FIELD(std::string, dsUnidApresentacao)
    SOAP_FIELD(std::string, inAutorizacaoEstorno)
    SOAP_FIELD(std::string, inAutorizacaoMedicamento)
    SOAP_FIELD(double, qtAutorizada)
    SOAP_FIELD(double, qtDevolvida)
    SOAP_FIELD(double, qtEstornada)
    SOAP_FIELD(double, qtPrescrita)
    SOAP_FIELD(double, qtSolicitada)
    SOAP_FIELD(std::string, statusTransacao)
    SOAP_FIELD(double, vlPrecoSubsidiadoMS)
    SOAP_FIELD(double, vlPrecoSubsidiadoPaciente)
    SOAP_FIELD(double, vlPrecoSubsidiadoPacientePosEstorno)
    SOAP_FIELD(double, vlPrecoVenda)
    SOAP_FIELD(double, vlrSubsidiadoMSPosEstorno)
    SOAP_FIELD(double, vlrTotalVendaPosEstorno)
};

// dtEmissaoReceita is held by pointer: null stands for no date, so test it before use.
class SolicitacaoDTO : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
public:
    SolicitacaoDTO() = default;
    // Declaring a destructor suppresses the implicit move operations, and the unique_ptr date
    // rules out copying, so a record of this class is handed on by pointer or reference.
    ~SolicitacaoDTO() override;
    // The reader appends a nil entry as a null pointer, which keeps the positions of the others,
    // so loops over the array must test each entry.
    SOAP_ARRAY_FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO)
    SOAP_FIELD(std::string, coSolicitacaoFarmacia)
    SOAP_FIELD(std::string, dnaEstacao)
    SOAP_FIELD(std::unique_ptr<soap::TXSDateTime>, dtEmissaoReceita)
    SOAP_FIELD(std::string, nuCnpj)
    SOAP_FIELD(std::string, nuCpf)
    SOAP_FIELD(std::string, nuCrm)
    SOAP_FIELD(std::string, sgUfCrm)
};

// ConfirmacaoAutorizacaoDTO repeats these six properties in the same order but does not derive
// from this class. The reader therefore does not accept one where the other is expected, and a
// change made here does not reach the other.
class AutorizacaoDTO : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
public:
    AutorizacaoDTO() = default;
    ~AutorizacaoDTO() override;
    SOAP_ARRAY_FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO)
    SOAP_FIELD(std::string, coSolicitacaoFarmacia)
    SOAP_FIELD(std::string, descMensagemErro)
    SOAP_FIELD(std::string, inAutorizacaoSolicitacao)
    SOAP_FIELD(std::string, noPessoa)
    SOAP_FIELD(std::string, nuAutorizacao)
};

// Text only. After reading, a missing, a nil and an empty element all leave an empty string, so
// they cannot be told apart here.
class ConfirmacaoDTO : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
    SOAP_FIELD(std::string, coSolicitacaoFarmacia)
    SOAP_FIELD(std::string, descMensagem)
    SOAP_FIELD(std::string, nuAutorizacao)
    SOAP_FIELD(std::string, nuCupomFiscal)
};

class ConfirmacaoAutorizacaoDTO : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
public:
    ConfirmacaoAutorizacaoDTO() = default;
    ~ConfirmacaoAutorizacaoDTO() override;
    SOAP_ARRAY_FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO)
    SOAP_FIELD(std::string, coSolicitacaoFarmacia)
    SOAP_FIELD(std::string, descMensagemErro)
    SOAP_FIELD(std::string, inAutorizacaoSolicitacao)
    SOAP_FIELD(std::string, noPessoa)
    SOAP_FIELD(std::string, nuAutorizacao)
    SOAP_FIELD(std::string, nuCupomFiscal)
    SOAP_FIELD(std::string, statusConfirmacao)
};

class RecebimentoDTO : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
public:
    RecebimentoDTO() = default;
    ~RecebimentoDTO() override;
    SOAP_ARRAY_FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO)
    SOAP_FIELD(std::string, nuAutorizacao)
    SOAP_FIELD(std::string, nuCupomFiscal)
};

class ConfirmacaoRecebimentoDTO : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
public:
    ConfirmacaoRecebimentoDTO() = default;
    ~ConfirmacaoRecebimentoDTO() override;
    SOAP_ARRAY_FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO)
    SOAP_FIELD(std::string, codigoRetorno)
    SOAP_FIELD(std::string, cupomVinculado)
    SOAP_FIELD(std::string, mensagemRetorno)
    SOAP_FIELD(std::string, nuAutorizacao)
    SOAP_FIELD(std::string, statusRecebimento)
};

class EstornoDTO : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
public:
    EstornoDTO() = default;
    ~EstornoDTO() override;
    SOAP_ARRAY_FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO)
    SOAP_FIELD(std::string, nuAutorizacao)
    SOAP_FIELD(std::string, nuCnpj)
};

class ConfirmacaoEstornoDTO : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
public:
    ConfirmacaoEstornoDTO() = default;
    ~ConfirmacaoEstornoDTO() override;
    SOAP_ARRAY_FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO)
    SOAP_FIELD(std::string, descMensagemErro)
    SOAP_FIELD(std::string, inSituacaoEstorno)
    SOAP_FIELD(std::string, nuEstorno)
};

// dataFim is declared before dataInicio, and that is their order on the wire; putting the start
// first for readability would change the message. Either date can be null without the other.
class PesquisaDTO : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
public:
    PesquisaDTO() = default;
    ~PesquisaDTO() override;
    SOAP_FIELD(std::unique_ptr<soap::TXSDateTime>, dataFim)
    SOAP_FIELD(std::unique_ptr<soap::TXSDateTime>, dataInicio)
    SOAP_FIELD(std::string, nuCnpj)
    SOAP_FIELD(std::string, nuCnpjMatriz)
    SOAP_FIELD(std::int32_t, numeroPagina)
    SOAP_FIELD(std::string, statusTransacao)
};

// The three dates are independent: a reply that gives only dtSolicitacao leaves dtAutorizacao and
// dtRecebimento null.
class ItemPesquisaDTO : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
public:
    ItemPesquisaDTO() = default;
    ~ItemPesquisaDTO() override;
    SOAP_ARRAY_FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO)
    SOAP_FIELD(std::string, coSolicitacaoFarmacia)
    SOAP_FIELD(std::unique_ptr<soap::TXSDateTime>, dtAutorizacao)
    SOAP_FIELD(std::unique_ptr<soap::TXSDateTime>, dtRecebimento)
    SOAP_FIELD(std::unique_ptr<soap::TXSDateTime>, dtSolicitacao)
    SOAP_FIELD(std::string, nuAutorizacao)
    SOAP_FIELD(std::string, nuCpf)
    SOAP_FIELD(std::string, nuCrm)
    SOAP_FIELD(std::string, nuCupomFiscal)
    SOAP_FIELD(std::string, sgUfCrm)
};

// Arrays nest two levels here. Read as the outermost record at depth 1, its items are at depth 2
// and their MedicamentoDTO entries at depth 3, against the reader's limit of 32.
class RetornoPesquisaDTO : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
public:
    RetornoPesquisaDTO() = default;
    ~RetornoPesquisaDTO() override;
    SOAP_ARRAY_FIELD(ArrayOfItemPesquisaDTO, arrItemPesquisaDTO)
    SOAP_FIELD(std::string, codigoRetorno)
    SOAP_FIELD(std::unique_ptr<soap::TXSDateTime>, dataFim)
    SOAP_FIELD(std::unique_ptr<soap::TXSDateTime>, dataInicio)
    SOAP_FIELD(std::string, mensagemRetorno)
    SOAP_FIELD(std::string, nuCnpj)
    SOAP_FIELD(std::string, nuCnpjMatriz)
    SOAP_FIELD(std::int32_t, numeroPagina)
    SOAP_FIELD(std::int32_t, quantidadePaginas)
    SOAP_FIELD(std::string, statusTransacao)
    SOAP_FIELD(std::int32_t, totalTransacoes)
    SOAP_FIELD(std::int32_t, totalTransacoesPagina)
};

class UsuarioDTO : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
    SOAP_FIELD(std::string, senhaFarmacia)
    SOAP_FIELD(std::string, senhaVendedor)
    SOAP_FIELD(std::string, usuarioFarmacia)
    SOAP_FIELD(std::string, usuarioVendedor)

public:
    // The passwords go with the record.
    ~UsuarioDTO() override;
};

// The credentials as every operation takes them: exactly the four of its base.
class UsuarioFarmaciaDTO : public UsuarioDTO {
    // Repeated although no property is added: the registry tells classes apart by the address of
    // their ClassInfo, so the derived record needs its own to carry its own XML type name.
    SOAP_REMOTABLE_CLASS()
};

} // namespace wsfarmaciapopular
