/*
 * Checks the property descriptors behind the service's record classes, and how the records own
 * what hangs below them. Two tests walk one table of class accessors and expected properties: one
 * compares names, kinds and order, the other creates a record through the class metadata and reads
 * its properties back through the same descriptors. The other tests build records by hand to check
 * array element classes, inheritance, writing through descriptors, and the release of nested
 * trees. Several of them address a property by its position, so they depend on the order the table
 * fixes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/records.h"

namespace {

using namespace wsfarmaciapopular;
using soap::PropKind;

// One row of the table. It keeps a pointer to the accessor instead of the ClassInfo itself, so
// naming a class here does not call StaticClass; that happens when a test runs e.cls().
struct Expected {
    const soap::ClassInfo& (*cls)();
    std::vector<std::pair<std::string, PropKind>> props;
};

constexpr auto S = PropKind::String;
constexpr auto D = PropKind::Double;
constexpr auto I = PropKind::Integer;
constexpr auto T = PropKind::DateTime;
constexpr auto A = PropKind::Array;

// Every class's properties as the service declares them, in order.
const std::vector<Expected>& Tables()
{
    // Built on the first call and shared by the tests that loop over it. The row for
    // UsuarioFarmaciaDTO repeats the four properties of UsuarioDTO: a derived class has to list
    // the inherited properties itself, since the tests read cls.properties without going to the
    // base. A property added in the middle of a class shifts the positions that later tests use as
    // indexes.
    static const std::vector<Expected> tables = {
        {&MedicamentoDTO::StaticClass,
         {{"coCodigoBarra", S}, {"dsUnidApresentacao", S}, {"inAutorizacaoEstorno", S},
          {"inAutorizacaoMedicamento", S}, {"qtAutorizada", D}, {"qtDevolvida", D}, {"qtEstornada", D},
          {"qtPrescrita", D}, {"qtSolicitada", D}, {"statusTransacao", S}, {"vlPrecoSubsidiadoMS", D},
          {"vlPrecoSubsidiadoPaciente", D}, {"vlPrecoSubsidiadoPacientePosEstorno", D}, {"vlPrecoVenda", D},
          {"vlrSubsidiadoMSPosEstorno", D}, {"vlrTotalVendaPosEstorno", D}}},
        {&SolicitacaoDTO::StaticClass,
         {{"arrMedicamentoDTO", A}, {"coSolicitacaoFarmacia", S}, {"dnaEstacao", S}, {"dtEmissaoReceita", T},
          {"nuCnpj", S}, {"nuCpf", S}, {"nuCrm", S}, {"sgUfCrm", S}}},
        {&AutorizacaoDTO::StaticClass,
         {{"arrMedicamentoDTO", A}, {"coSolicitacaoFarmacia", S}, {"descMensagemErro", S},
          {"inAutorizacaoSolicitacao", S}, {"noPessoa", S}, {"nuAutorizacao", S}}},
        {&ConfirmacaoDTO::StaticClass,
         {{"coSolicitacaoFarmacia", S}, {"descMensagem", S}, {"nuAutorizacao", S}, {"nuCupomFiscal", S}}},
        {&ConfirmacaoAutorizacaoDTO::StaticClass,
         {{"arrMedicamentoDTO", A}, {"coSolicitacaoFarmacia", S}, {"descMensagemErro", S},
          {"inAutorizacaoSolicitacao", S}, {"noPessoa", S}, {"nuAutorizacao", S}, {"nuCupomFiscal", S},
          {"statusConfirmacao", S}}},
        {&RecebimentoDTO::StaticClass, {{"arrMedicamentoDTO", A}, {"nuAutorizacao", S}, {"nuCupomFiscal", S}}},
        {&ConfirmacaoRecebimentoDTO::StaticClass,
         {{"arrMedicamentoDTO", A}, {"codigoRetorno", S}, {"cupomVinculado", S}, {"mensagemRetorno", S},
          {"nuAutorizacao", S}, {"statusRecebimento", S}}},
        {&EstornoDTO::StaticClass, {{"arrMedicamentoDTO", A}, {"nuAutorizacao", S}, {"nuCnpj", S}}},
        {&ConfirmacaoEstornoDTO::StaticClass,
         {{"arrMedicamentoDTO", A}, {"descMensagemErro", S}, {"inSituacaoEstorno", S}, {"nuEstorno", S}}},
        {&PesquisaDTO::StaticClass,
         {{"dataFim", T}, {"dataInicio", T}, {"nuCnpj", S}, {"nuCnpjMatriz", S}, {"numeroPagina", I},
          {"statusTransacao", S}}},
        {&RetornoPesquisaDTO::StaticClass,
         {{"arrItemPesquisaDTO", A}, {"codigoRetorno", S}, {"dataFim", T}, {"dataInicio", T},
          {"mensagemRetorno", S}, {"nuCnpj", S}, {"nuCnpjMatriz", S}, {"numeroPagina", I},
          {"quantidadePaginas", I}, {"statusTransacao", S}, {"totalTransacoes", I}, {"totalTransacoesPagina", I}}},
        {&ItemPesquisaDTO::StaticClass,
         {{"arrMedicamentoDTO", A}, {"coSolicitacaoFarmacia", S}, {"dtAutorizacao", T}, {"dtRecebimento", T},
          {"dtSolicitacao", T}, {"nuAutorizacao", S}, {"nuCpf", S}, {"nuCrm", S}, {"nuCupomFiscal", S},
          {"sgUfCrm", S}}},
        {&UsuarioDTO::StaticClass,
         {{"senhaFarmacia", S}, {"senhaVendedor", S}, {"usuarioFarmacia", S}, {"usuarioVendedor", S}}},
        {&UsuarioFarmaciaDTO::StaticClass,
         {{"senhaFarmacia", S}, {"senhaVendedor", S}, {"usuarioFarmacia", S}, {"usuarioVendedor", S}}},
    };
    return tables;
}

TEST(Records, PropertiesInDeclaredOrderWithTheirTypes)
{
    for (const Expected& e : Tables()) {
        const soap::ClassInfo& cls = e.cls();
        // Copying the descriptors into name and kind pairs lets one vector comparison cover count,
        // order, names and kinds, so a missing, extra or swapped property fails the test for that
        // class.
        std::vector<std::pair<std::string, PropKind>> actual;
        for (const soap::PropInfo& p : cls.properties) actual.emplace_back(std::string(p.name), p.kind);
        EXPECT_EQ(actual, e.props) << cls.name;
    }
}

TEST(Records, ArrayPropertiesNameTheirElementClass)
{
    // Property 0 is the array in both records, as the table has it. The addresses are compared, so
    // the element class must be the very ClassInfo object that StaticClass returns; an equal copy
    // would not do.
    EXPECT_EQ(&SolicitacaoDTO::StaticClass().properties[0].arrayType->element(), &MedicamentoDTO::StaticClass());
    EXPECT_EQ(&RetornoPesquisaDTO::StaticClass().properties[0].arrayType->element(), &ItemPesquisaDTO::StaticClass());
    EXPECT_EQ(ArrayOfMedicamentoDTOInfo.name, "ArrayOfMedicamentoDTO");
    EXPECT_EQ(ArrayOfItemPesquisaDTOInfo.name, "ArrayOfItemPesquisaDTO");
}

TEST(Records, CredentialsOfTheFarmaciaKindDeriveFromUsuarioDTO)
{
    // Asked in both directions, because two classes that counted as the same one would pass the
    // first check but not the second.
    EXPECT_TRUE(UsuarioFarmaciaDTO::StaticClass().InheritsFrom(UsuarioDTO::StaticClass()));
    EXPECT_FALSE(UsuarioDTO::StaticClass().InheritsFrom(UsuarioFarmaciaDTO::StaticClass()));
    UsuarioFarmaciaDTO u;
    u.usuarioFarmacia("farma");
    // Position 2 is usuarioFarmacia, after senhaFarmacia and senhaVendedor. The descriptor comes
    // from the derived class's list and must reach the value that the setter stored.
    const soap::PropInfo& p = UsuarioFarmaciaDTO::StaticClass().properties[2];
    EXPECT_EQ(p.String(u), "farma");
}

TEST(Records, NewRecordsHoldEmptyValues)
{
    for (const Expected& e : Tables()) {
        const soap::ClassInfo& cls = e.cls();
        std::unique_ptr<soap::TRemotable> r = cls.create();
        // An assertion that stops the test, because the descriptors of cls may be applied only to
        // a record of that class; with another class the reads below would reach into the wrong
        // object.
        ASSERT_EQ(&r->Class(), &cls);
        for (const soap::PropInfo& p : cls.properties) {
            // There is no default case, so a property of a kind not listed here would pass
            // unchecked; a new kind needs its own case.
            switch (p.kind) {
            case PropKind::String: EXPECT_EQ(p.String(*r), "") << cls.name << "." << p.name; break;
            case PropKind::Double: EXPECT_EQ(p.Double(*r), 0.0) << cls.name << "." << p.name; break;
            case PropKind::Integer: EXPECT_EQ(p.Integer(*r), 0) << cls.name << "." << p.name; break;
            // A date is held by pointer, so an unset one reads as null, where an unset text or
            // number reads as an empty or zero value.
            case PropKind::DateTime: EXPECT_EQ(p.DateTime(*r), nullptr) << cls.name << "." << p.name; break;
            case PropKind::Array: EXPECT_EQ(p.Array(*r).Length(), 0u) << cls.name << "." << p.name; break;
            }
        }
    }
}

TEST(Records, PropertyAccessReachesTheField)
{
    MedicamentoDTO m;
    const auto& props = MedicamentoDTO::StaticClass().properties;
    // The descriptor's result can be assigned to, and the write must land in the record itself, as
    // the getters below confirm. Counting from 0 in the table, position 0 is coCodigoBarra and
    // position 5 is qtDevolvida.
    props[0].String(m) = "7899095201484";
    props[5].Double(m) = 30;
    EXPECT_EQ(m.coCodigoBarra(), "7899095201484");
    EXPECT_EQ(m.qtDevolvida(), 30.0);
    PesquisaDTO q;
    // Position 4 of PesquisaDTO is numeroPagina. A negative number shows that the sign is kept.
    PesquisaDTO::StaticClass().properties[4].Integer(q) = -7;
    EXPECT_EQ(q.numeroPagina(), -7);
}

// Builds one search hit with three medicine records and three dates. Each of them is handed over
// as a unique_ptr, so the hit owns them, and the caller in turn owns the hit.
std::unique_ptr<ItemPesquisaDTO> HitWithThreeLines()
{
    auto hit = std::make_unique<ItemPesquisaDTO>();
    for (int i = 0; i < 3; ++i) hit->arrMedicamentoDTO().Add(std::make_unique<MedicamentoDTO>());
    hit->dtAutorizacao(std::make_unique<soap::TXSDateTime>(45000.25));
    hit->dtRecebimento(std::make_unique<soap::TXSDateTime>(45001.0));
    hit->dtSolicitacao(std::make_unique<soap::TXSDateTime>(45002.5));
    return hit;
}

// Freeing is checked by the sanitizer build: a leak or a double free fails it.
TEST(Records, FreeingATreeFreesEverythingOnce)
{
    auto top = std::make_unique<RetornoPesquisaDTO>();
    top->arrItemPesquisaDTO().Add(HitWithThreeLines());
    top->arrItemPesquisaDTO().Add(HitWithThreeLines());
    top->dataFim(std::make_unique<soap::TXSDateTime>(45100.0));
    top->dataInicio(std::make_unique<soap::TXSDateTime>(45000.0));
    // Reads a child of the second hit before the release, to show that the nested array came along
    // when the hit was handed to the outer one.
    EXPECT_EQ(top->arrItemPesquisaDTO()[1]->arrMedicamentoDTO().Length(), 3u);
    // Releasing the root must release the whole tree: two hits, their six medicine records, and
    // eight dates, three in each hit and two in the root.
    top.reset();
}

TEST(Records, NullSlotsAreSkippedWhenFreeing)
{
    auto request = std::make_unique<SolicitacaoDTO>();
    // SetLength makes room without creating records. Filling position 1 alone leaves a null slot
    // on either side of a real record, so the release has to step over nulls both before and after
    // it.
    request->arrMedicamentoDTO().SetLength(3);
    request->arrMedicamentoDTO().Set(1, std::make_unique<MedicamentoDTO>());
    EXPECT_EQ(request->arrMedicamentoDTO()[0], nullptr);
    EXPECT_NE(request->arrMedicamentoDTO()[1], nullptr);
    request.reset();

    // A record whose array was never touched has to be released just as well.
    auto empty = std::make_unique<EstornoDTO>();
    empty.reset();
}

TEST(Records, ArraysTakeOnlyTheirElementClass)
{
    EstornoDTO e;
    // Through the base class the compiler no longer knows the element type, so a record of another
    // class can be passed in and has to be refused at run time.
    soap::RemotableArrayBase& arr = e.arrMedicamentoDTO();
    arr.Append(MedicamentoDTO::StaticClass().create());
    EXPECT_THROW(arr.Append(EstornoDTO::StaticClass().create()), std::invalid_argument);
    // The refused record must not have taken a slot: one good Append and one failed one leave a
    // length of 1.
    EXPECT_EQ(arr.Length(), 1u);
}

} // namespace
