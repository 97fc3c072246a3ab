/*
 * Checks the field tables that describe the records to the SOAP code, and what a record does with
 * its passwords when it is destroyed or moved. The expected names and kinds stand in one static
 * list, which the order, kind and secrecy tests walk against the real tables. The password tests
 * search the raw bytes of a record, so they depend on short texts being stored inside the string
 * object and skip themselves where that does not hold. The last test writes through the untyped
 * field and array accessors and reads the result back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "authorizer/records.h"

namespace {

using namespace authorizer;
using soap::FieldKind;

struct Expected {
    // Held by reference, so each Table() must hand out an object that outlives the static list
    // below.
    const soap::RecordTable& table;
    std::vector<std::pair<std::string, FieldKind>> fields;
};

constexpr auto S = FieldKind::Text;
constexpr auto D = FieldKind::Double;
constexpr auto I = FieldKind::Int;
constexpr auto T = FieldKind::DateTime;
constexpr auto A = FieldKind::Array;

// Every record's fields as the service declares them, in order.
const std::vector<Expected>& Tables()
{
    // Built on the first call and shared by the tests that use it. A field added to, dropped from
    // or moved within a record has to change here too, since the comparison covers count and
    // order.
    static const std::vector<Expected> tables = {
        {MedicamentoDTO::Table(),
         {{"coCodigoBarra", S}, {"dsUnidApresentacao", S}, {"inAutorizacaoEstorno", S},
          {"inAutorizacaoMedicamento", S}, {"qtAutorizada", D}, {"qtDevolvida", D}, {"qtEstornada", D},
          {"qtPrescrita", D}, {"qtSolicitada", D}, {"statusTransacao", S}, {"vlPrecoSubsidiadoMS", D},
          {"vlPrecoSubsidiadoPaciente", D}, {"vlPrecoSubsidiadoPacientePosEstorno", D}, {"vlPrecoVenda", D},
          {"vlrSubsidiadoMSPosEstorno", D}, {"vlrTotalVendaPosEstorno", D}}},
        {SolicitacaoDTO::Table(),
         {{"arrMedicamentoDTO", A}, {"coSolicitacaoFarmacia", S}, {"dnaEstacao", S}, {"dtEmissaoReceita", T},
          {"nuCnpj", S}, {"nuCpf", S}, {"nuCrm", S}, {"sgUfCrm", S}}},
        {AutorizacaoDTO::Table(),
         {{"arrMedicamentoDTO", A}, {"coSolicitacaoFarmacia", S}, {"descMensagemErro", S},
          {"inAutorizacaoSolicitacao", S}, {"noPessoa", S}, {"nuAutorizacao", S}}},
        {ConfirmacaoDTO::Table(),
         {{"coSolicitacaoFarmacia", S}, {"descMensagem", S}, {"nuAutorizacao", S}, {"nuCupomFiscal", S}}},
        {ConfirmacaoAutorizacaoDTO::Table(),
         {{"arrMedicamentoDTO", A}, {"coSolicitacaoFarmacia", S}, {"descMensagemErro", S},
          {"inAutorizacaoSolicitacao", S}, {"noPessoa", S}, {"nuAutorizacao", S}, {"nuCupomFiscal", S},
          {"statusConfirmacao", S}}},
        {RecebimentoDTO::Table(), {{"arrMedicamentoDTO", A}, {"nuAutorizacao", S}, {"nuCupomFiscal", S}}},
        {ConfirmacaoRecebimentoDTO::Table(),
         {{"arrMedicamentoDTO", A}, {"codigoRetorno", S}, {"cupomVinculado", S}, {"mensagemRetorno", S},
          {"nuAutorizacao", S}, {"statusRecebimento", S}}},
        {EstornoDTO::Table(), {{"arrMedicamentoDTO", A}, {"nuAutorizacao", S}, {"nuCnpj", S}}},
        {ConfirmacaoEstornoDTO::Table(),
         {{"arrMedicamentoDTO", A}, {"descMensagemErro", S}, {"inSituacaoEstorno", S}, {"nuEstorno", S}}},
        {PesquisaDTO::Table(),
         {{"dataFim", T}, {"dataInicio", T}, {"nuCnpj", S}, {"nuCnpjMatriz", S}, {"numeroPagina", I},
          {"statusTransacao", S}}},
        {RetornoPesquisaDTO::Table(),
         {{"arrItemPesquisaDTO", A}, {"codigoRetorno", S}, {"dataFim", T}, {"dataInicio", T},
          {"mensagemRetorno", S}, {"nuCnpj", S}, {"nuCnpjMatriz", S}, {"numeroPagina", I},
          {"quantidadePaginas", I}, {"statusTransacao", S}, {"totalTransacoes", I}, {"totalTransacoesPagina", I}}},
        {ItemPesquisaDTO::Table(),
         {{"arrMedicamentoDTO", A}, {"coSolicitacaoFarmacia", S}, {"dtAutorizacao", T}, {"dtRecebimento", T},
          {"dtSolicitacao", T}, {"nuAutorizacao", S}, {"nuCpf", S}, {"nuCrm", S}, {"nuCupomFiscal", S},
          {"sgUfCrm", S}}},
        {UsuarioFarmaciaDTO::Table(),
         {{"senhaFarmacia", S}, {"senhaVendedor", S}, {"usuarioFarmacia", S}, {"usuarioVendedor", S}}},
    };
    return tables;
}

TEST(Records, FieldsInDeclaredOrderWithTheirKinds)
{
    for (const Expected& e : Tables()) {
        std::vector<std::pair<std::string, FieldKind>> actual;
        // The name becomes a std::string so that the pairs have the same type as the expected ones
        // and compare by text.
        for (const soap::FieldTable& f : e.table.fields) actual.emplace_back(std::string(f.name), f.kind);
        // Comparing whole vectors catches a missing or extra field as well as a wrong name, kind
        // or position.
        EXPECT_EQ(actual, e.fields) << e.table.name;
    }
}

TEST(Records, ArrayFieldsNameTheirElementRecord)
{
    // Addresses are compared, so the array must refer to the very table its element record
    // returns, not an equal one. In both records the array is the first field, hence index 0.
    EXPECT_EQ(&SolicitacaoDTO::Table().fields[0].array->element(), &MedicamentoDTO::Table());
    EXPECT_EQ(&RetornoPesquisaDTO::Table().fields[0].array->element(), &ItemPesquisaDTO::Table());
}

// Only the two passwords are written to a request's recorded copy as "********".
TEST(Records, OnlyThePasswordsAreSecret)
{
    // The check runs both ways: a secret flag on another field fails just as a missing flag on a
    // password does.
    for (const Expected& e : Tables())
        for (const soap::FieldTable& f : e.table.fields)
            EXPECT_EQ(f.secret, e.table.name == "UsuarioFarmaciaDTO" && f.name.starts_with("senha"))
                << e.table.name << "." << f.name;
}

// A record's passwords go with it.
TEST(Records, APasswordIsWipedWhenItsRecordGoes)
{
    // Short texts live inside the string objects, so the record's storage
    // shows what its destructor left behind.
    alignas(UsuarioFarmaciaDTO) unsigned char storage[sizeof(UsuarioFarmaciaDTO)];
    // The view is given its length, so zero bytes among the record's members do not end the search
    // early.
    const auto holds = [&storage](std::string_view text) {
        return std::string_view(reinterpret_cast<const char*>(storage), sizeof storage).find(text) !=
               std::string_view::npos;
    };
    // Built by hand inside the array, so that the bytes can still be looked at after the
    // destructor has run.
    UsuarioFarmaciaDTO* user = std::construct_at(reinterpret_cast<UsuarioFarmaciaDTO*>(storage));
    user->senhaFarmacia = "Curta#1";
    user->senhaVendedor = "Curta#2";
    // Both texts have to be found before the wipe, or their absence afterwards would prove
    // nothing.
    if (!holds("Curta#1") || !holds("Curta#2")) GTEST_SKIP() << "this library keeps no short text inside the string";
    std::destroy_at(user);
    EXPECT_FALSE(holds("Curta#1"));
    EXPECT_FALSE(holds("Curta#2"));
}

// A record moves (so a growing array moves its entries rather than copying
// them), and the record moved from keeps no password behind.
TEST(Records, AMovedRecordTakesItsPasswordsAndLeavesNoneBehind)
{
    // std::vector copies its copyable elements when it grows if their move constructor may throw,
    // so the move has to stay noexcept.
    static_assert(std::is_nothrow_move_constructible_v<MedicamentoDTO>);
    static_assert(std::is_nothrow_move_assignable_v<UsuarioFarmaciaDTO>);
    const auto holds = [](const UsuarioFarmaciaDTO& user, std::string_view text) {
        return std::string_view(reinterpret_cast<const char*>(&user), sizeof user).find(text) != std::string_view::npos;
    };
    UsuarioFarmaciaDTO from;
    from.senhaFarmacia = "Curta#1";
    from.usuarioFarmacia = "farmacia";
    if (!holds(from, "Curta#1")) GTEST_SKIP() << "this library keeps no short text inside the string";
    UsuarioFarmaciaDTO to(std::move(from));
    EXPECT_EQ(to.senhaFarmacia, "Curta#1");
    EXPECT_EQ(to.usuarioFarmacia, "farmacia");
    // Moving a short string copies its characters, and the standard leaves the source's content
    // unspecified, so a plain member move would not guarantee this.
    EXPECT_FALSE(holds(from, "Curta#1"));

    UsuarioFarmaciaDTO again;
    // The target starts with a password in a field that is empty in the source. Assigning an empty
    // short string may rewrite no more than its first byte, which would leave the rest of the old
    // text readable.
    again.senhaVendedor = "Antiga#2";
    again = std::move(to);
    EXPECT_EQ(again.senhaFarmacia, "Curta#1");
    EXPECT_TRUE(again.senhaVendedor.empty());
    EXPECT_FALSE(holds(to, "Curta#1"));
    EXPECT_FALSE(holds(again, "Antiga#2"));
}

TEST(Records, FieldAccessReachesTheMember)
{
    MedicamentoDTO m;
    const auto& fields = MedicamentoDTO::Table().fields;
    // The type given to Of has to match the field's kind, and the index follows the declared
    // order: 0 is coCodigoBarra (Text), 5 is qtDevolvida (Double).
    fields[0].Of<std::string>(&m) = "7899095201484";
    fields[5].Of<double>(&m) = 30;
    EXPECT_EQ(m.coCodigoBarra, "7899095201484");
    EXPECT_EQ(m.qtDevolvida, 30.0);
    PesquisaDTO q;
    PesquisaDTO::Table().fields[4].Of<std::int32_t>(&q) = -7;
    EXPECT_EQ(q.numeroPagina, -7);

    EstornoDTO e;
    const soap::FieldTable& lines = EstornoDTO::Table().fields[0];
    // The array's operations take an untyped pointer to the member; append returns the new entry,
    // which the caller casts to the element record.
    void* array = lines.address(&e);
    // Built first: assigning the literal trips a false -Wrestrict in GCC 12.
    static_cast<MedicamentoDTO*>(lines.array->append(array))->coCodigoBarra = std::string("1");
    lines.array->append(array);
    // nilLast acts on the last entry, so a nil entry takes an append first. It still counts in the
    // size, and at returns null for it, which a caller must test before using the pointer.
    lines.array->nilLast(array);
    ASSERT_EQ(lines.array->size(array), 2u);
    EXPECT_EQ(static_cast<const MedicamentoDTO*>(lines.array->at(array, 0))->coCodigoBarra, "1");
    EXPECT_EQ(lines.array->at(array, 1), nullptr);
}

} // namespace
