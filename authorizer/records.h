// The records the authorizer service exchanges, each declared once: its XML
// type name and its fields in wire order. Members are named as on the wire;
// a nil on the wire is an empty optional.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "soap/record_table.h"

namespace authorizer {

// A local wall-clock time, as the records carry it.
using LocalDateTime = std::chrono::local_time<std::chrono::milliseconds>;
using Text = std::string;
using Double = double;
using Int = std::int32_t;
using DateTime = std::optional<LocalDateTime>;
// Items are optional so that a nil item keeps its place: three items with the second nil make a
// vector of size 3 whose element 1 is empty. Code that walks a list has to test each item before
// using it. The vector itself has no nil state, so a record cannot tell an absent list from an
// empty one.
template <class T>
using ArrayOf = std::vector<std::optional<T>>;

// The list declares nothing by itself: SOAP_RECORD expands it, with FIELD and SECRET standing for
// whatever each expansion needs. Both parameters are named even where SECRET goes unused, because
// one SOAP_RECORD has to fit every list here. The first argument of an entry is the C++ type, the
// second both the member and the element name, so renaming a member changes the wire. A backslash
// must be the last character of each line but the last; a comment put after one would break the
// list.
#define MEDICAMENTO_DTO(FIELD, SECRET)              \
    FIELD(Text, coCodigoBarra)                      \
    FIELD(Text, dsUnidApresentacao)                 \
    FIELD(Text, inAutorizacaoEstorno)               \
    FIELD(Text, inAutorizacaoMedicamento)           \
    FIELD(Double, qtAutorizada)                     \
    FIELD(Double, qtDevolvida)                      \
    FIELD(Double, qtEstornada)                      \
    FIELD(Double, qtPrescrita)                      \
    FIELD(Double, qtSolicitada)                     \
    FIELD(Text, statusTransacao)                    \
    FIELD(Double, vlPrecoSubsidiadoMS)              \
    FIELD(Double, vlPrecoSubsidiadoPaciente)        \
    FIELD(Double, vlPrecoSubsidiadoPacientePosEstorno) \
    FIELD(Double, vlPrecoVenda)                     \
    FIELD(Double, vlrSubsidiadoMSPosEstorno)        \
    FIELD(Double, vlrTotalVendaPosEstorno)
// The struct's own name is the type name its Table() reports, which fault texts and the service
// description print. This record comes first because the records below hold lists of it, through
// the alias on the next line, and a list's element table must already exist when their fields are
// described.
SOAP_RECORD(MedicamentoDTO, MEDICAMENTO_DTO)
using ArrayOfMedicamentoDTO = ArrayOf<MedicamentoDTO>;

// Two members are looked up by name elsewhere. CnpjIn returns nuCnpj from any request record that
// has one, so renaming it here would still compile and quietly yield an empty CNPJ. There is no
// nuAutorizacao in this list, which is why AuthorizationIn gives an empty text for this request.
#define SOLICITACAO_DTO(FIELD, SECRET)              \
    FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO) \
    FIELD(Text, coSolicitacaoFarmacia)              \
    FIELD(Text, dnaEstacao)                         \
    FIELD(DateTime, dtEmissaoReceita)               \
    FIELD(Text, nuCnpj)                             \
    FIELD(Text, nuCpf)                              \
    FIELD(Text, nuCrm)                              \
    FIELD(Text, sgUfCrm)
// This record is the first alternative of CallRequest, index 0, and so is paired with
// executarSolicitacao and with AutorizacaoDTO as its reply. A record reached from an operation's
// tables enters the service description without further work, but the list in DescribedRecords,
// which an xsi:type is checked against, is kept by hand.
SOAP_RECORD(SolicitacaoDTO, SOLICITACAO_DTO)

#define AUTORIZACAO_DTO(FIELD, SECRET)              \
    FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO) \
    FIELD(Text, coSolicitacaoFarmacia)              \
    FIELD(Text, descMensagemErro)                   \
    FIELD(Text, inAutorizacaoSolicitacao)           \
    FIELD(Text, noPessoa)                           \
    FIELD(Text, nuAutorizacao)
SOAP_RECORD(AutorizacaoDTO, AUTORIZACAO_DTO)

#define CONFIRMACAO_DTO(FIELD, SECRET)              \
    FIELD(Text, coSolicitacaoFarmacia)              \
    FIELD(Text, descMensagem)                       \
    FIELD(Text, nuAutorizacao)                      \
    FIELD(Text, nuCupomFiscal)
SOAP_RECORD(ConfirmacaoDTO, CONFIRMACAO_DTO)

#define CONFIRMACAO_AUTORIZACAO_DTO(FIELD, SECRET)  \
    FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO) \
    FIELD(Text, coSolicitacaoFarmacia)              \
    FIELD(Text, descMensagemErro)                   \
    FIELD(Text, inAutorizacaoSolicitacao)           \
    FIELD(Text, noPessoa)                           \
    FIELD(Text, nuAutorizacao)                      \
    FIELD(Text, nuCupomFiscal)                      \
    FIELD(Text, statusConfirmacao)
SOAP_RECORD(ConfirmacaoAutorizacaoDTO, CONFIRMACAO_AUTORIZACAO_DTO)

#define RECEBIMENTO_DTO(FIELD, SECRET)              \
    FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO) \
    FIELD(Text, nuAutorizacao)                      \
    FIELD(Text, nuCupomFiscal)
SOAP_RECORD(RecebimentoDTO, RECEBIMENTO_DTO)

#define CONFIRMACAO_RECEBIMENTO_DTO(FIELD, SECRET)  \
    FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO) \
    FIELD(Text, codigoRetorno)                      \
    FIELD(Text, cupomVinculado)                     \
    FIELD(Text, mensagemRetorno)                    \
    FIELD(Text, nuAutorizacao)                      \
    FIELD(Text, statusRecebimento)
SOAP_RECORD(ConfirmacaoRecebimentoDTO, CONFIRMACAO_RECEBIMENTO_DTO)

#define ESTORNO_DTO(FIELD, SECRET)                  \
    FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO) \
    FIELD(Text, nuAutorizacao)                      \
    FIELD(Text, nuCnpj)
SOAP_RECORD(EstornoDTO, ESTORNO_DTO)

#define CONFIRMACAO_ESTORNO_DTO(FIELD, SECRET)      \
    FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO) \
    FIELD(Text, descMensagemErro)                   \
    FIELD(Text, inSituacaoEstorno)                  \
    FIELD(Text, nuEstorno)
SOAP_RECORD(ConfirmacaoEstornoDTO, CONFIRMACAO_ESTORNO_DTO)

#define PESQUISA_DTO(FIELD, SECRET)                 \
    FIELD(DateTime, dataFim)                        \
    FIELD(DateTime, dataInicio)                     \
    FIELD(Text, nuCnpj)                             \
    FIELD(Text, nuCnpjMatriz)                       \
    FIELD(Int, numeroPagina)                        \
    FIELD(Text, statusTransacao)
SOAP_RECORD(PesquisaDTO, PESQUISA_DTO)

#define ITEM_PESQUISA_DTO(FIELD, SECRET)            \
    FIELD(ArrayOfMedicamentoDTO, arrMedicamentoDTO) \
    FIELD(Text, coSolicitacaoFarmacia)              \
    FIELD(DateTime, dtAutorizacao)                  \
    FIELD(DateTime, dtRecebimento)                  \
    FIELD(DateTime, dtSolicitacao)                  \
    FIELD(Text, nuAutorizacao)                      \
    FIELD(Text, nuCpf)                              \
    FIELD(Text, nuCrm)                              \
    FIELD(Text, nuCupomFiscal)                      \
    FIELD(Text, sgUfCrm)
SOAP_RECORD(ItemPesquisaDTO, ITEM_PESQUISA_DTO)
using ArrayOfItemPesquisaDTO = ArrayOf<ItemPesquisaDTO>;

// Lists nest two deep here: each item of arrItemPesquisaDTO carries its own arrMedicamentoDTO, so
// both the items and the medicines in them may be nil. The fields follow the alphabet, which puts
// dataFim before dataInicio; keep the order, since it is the wire order. The paging counts are
// plain 32-bit integers with no nil state, unlike the two dates, which are optionals.
#define RETORNO_PESQUISA_DTO(FIELD, SECRET)           \
    FIELD(ArrayOfItemPesquisaDTO, arrItemPesquisaDTO) \
    FIELD(Text, codigoRetorno)                        \
    FIELD(DateTime, dataFim)                          \
    FIELD(DateTime, dataInicio)                       \
    FIELD(Text, mensagemRetorno)                      \
    FIELD(Text, nuCnpj)                               \
    FIELD(Text, nuCnpjMatriz)                         \
    FIELD(Int, numeroPagina)                          \
    FIELD(Int, quantidadePaginas)                     \
    FIELD(Text, statusTransacao)                      \
    FIELD(Int, totalTransacoes)                       \
    FIELD(Int, totalTransacoesPagina)
// ItemPesquisaDTO and its alias must be declared above this point. The expansion happens here, so
// the list macros can be undefined at the end of the header without harm to the records, and their
// short-lived names do not reach the files that include it.
SOAP_RECORD(RetornoPesquisaDTO, RETORNO_PESQUISA_DTO)

// The credentials every operation takes. The service's schema derives it
// from UsuarioDTO without adding a field; only this type travels.
#define USUARIO_FARMACIA_DTO(FIELD, SECRET)         \
    SECRET(Text, senhaFarmacia)                     \
    SECRET(Text, senhaVendedor)                     \
    FIELD(Text, usuarioFarmacia)                    \
    FIELD(Text, usuarioVendedor)
SOAP_RECORD(UsuarioFarmaciaDTO, USUARIO_FARMACIA_DTO)

} // namespace authorizer

#undef MEDICAMENTO_DTO
#undef SOLICITACAO_DTO
#undef AUTORIZACAO_DTO
#undef CONFIRMACAO_DTO
#undef CONFIRMACAO_AUTORIZACAO_DTO
#undef RECEBIMENTO_DTO
#undef CONFIRMACAO_RECEBIMENTO_DTO
#undef ESTORNO_DTO
#undef CONFIRMACAO_ESTORNO_DTO
#undef PESQUISA_DTO
#undef ITEM_PESQUISA_DTO
#undef RETORNO_PESQUISA_DTO
#undef USUARIO_FARMACIA_DTO
