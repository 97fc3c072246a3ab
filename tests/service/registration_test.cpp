/*
 * Checks what RegisterTypes puts into two shared registries: one links record and array types with
 * their XML names in both directions, the other finds the service contract by its identifier. The
 * fixture calls RegisterTypes before each test, so no test depends on another having run first. In
 * a process that runs several of them the call is repeated, which has to be harmless; the last
 * test checks that directly. Class metadata is compared by address throughout, as a class is
 * identified by its one ClassInfo object.
 */
#include <gtest/gtest.h>

#include "service/contract.h"
#include "service/endpoints.h"

namespace {

using namespace wsfarmaciapopular;

class Registration : public ::testing::Test {
protected:
    void SetUp() override { RegisterTypes(); }
};

TEST_F(Registration, EveryRecordTypeLooksUpBothWays)
{
    // Written out by hand, so a new record class is not covered until it is added here.
    const soap::ClassInfo* classes[] = {
        &MedicamentoDTO::StaticClass(), &SolicitacaoDTO::StaticClass(), &AutorizacaoDTO::StaticClass(),
        &ConfirmacaoDTO::StaticClass(), &ConfirmacaoAutorizacaoDTO::StaticClass(), &RecebimentoDTO::StaticClass(),
        &ConfirmacaoRecebimentoDTO::StaticClass(), &EstornoDTO::StaticClass(), &ConfirmacaoEstornoDTO::StaticClass(),
        &PesquisaDTO::StaticClass(), &RetornoPesquisaDTO::StaticClass(), &ItemPesquisaDTO::StaticClass(),
        &UsuarioDTO::StaticClass(), &UsuarioFarmaciaDTO::StaticClass(),
    };
    for (const soap::ClassInfo* cls : classes) {
        const auto xml = soap::RemClassRegistry().XmlTypeOf(*cls);
        // Stops the test when the lookup finds nothing, since the result is dereferenced right
        // below.
        ASSERT_TRUE(xml) << cls->name;
        EXPECT_EQ(xml->nameSpace, NamespaceServico);
        EXPECT_EQ(xml->name, cls->name);
        const auto back = soap::RemClassRegistry().Find(NamespaceServico, cls->name);
        ASSERT_TRUE(back) << cls->name;
        // The way back must lead to the same ClassInfo object. A record's entry has its class set,
        // no array type, and is not marked as a scalar.
        EXPECT_EQ(back->cls, cls);
        EXPECT_EQ(back->array, nullptr);
        EXPECT_FALSE(back->scalar);
        EXPECT_EQ(back->externalName, "");
        EXPECT_EQ(back->multiRef, soap::TObjectMultiRefOption::ocDefault);
    }
    // Array types take the same round trip, but their entry is recognised by its array pointer
    // instead of its class.
    for (const soap::ArrayTypeInfo* array : {&ArrayOfMedicamentoDTOInfo, &ArrayOfItemPesquisaDTOInfo}) {
        const auto xml = soap::RemClassRegistry().XmlTypeOf(*array);
        ASSERT_TRUE(xml);
        EXPECT_EQ(xml->name, array->name);
        const auto back = soap::RemClassRegistry().Find(NamespaceServico, array->name);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->array, array);
    }
    // Namespace and name must both match, and case counts: the second lookup differs from a
    // registered name in its first letter alone.
    EXPECT_FALSE(soap::RemClassRegistry().Find("http://other/", "MedicamentoDTO"));
    EXPECT_FALSE(soap::RemClassRegistry().Find(NamespaceServico, "medicamentoDTO"));
}

TEST_F(Registration, ContractFoundByItsIdentifier)
{
    const auto contract = soap::InvRegistry().Find("{9218C736-1352-E3E0-A9FF-53914A369AE5}");
    ASSERT_TRUE(contract);
    EXPECT_EQ(contract->nameSpace, "http://service.datasus.org/");
    EXPECT_EQ(contract->wsdlEncoding, "UTF-8");
    EXPECT_EQ(contract->documentation, "");
    EXPECT_EQ(contract->externalName, "");
    EXPECT_EQ(contract->soapAction, "");

    const soap::InterfaceInfo& info = *contract->info;
    // Three parallel lists: the same index in names, requests and results describes one operation.
    // Index 3, for example, is pesquisarAutorizacoes, which takes a PesquisaDTO and returns a
    // RetornoPesquisaDTO. The order is that of the contract's method list, so all three must
    // change together.
    const char* names[] = {"executarSolicitacao", "confirmarAutorizacao", "confirmarRecebimento",
                           "pesquisarAutorizacoes", "executarEstorno"};
    const soap::ClassInfo* requests[] = {&SolicitacaoDTO::StaticClass(), &ConfirmacaoDTO::StaticClass(),
                                         &RecebimentoDTO::StaticClass(), &PesquisaDTO::StaticClass(),
                                         &EstornoDTO::StaticClass()};
    const soap::ClassInfo* results[] = {&AutorizacaoDTO::StaticClass(), &ConfirmacaoAutorizacaoDTO::StaticClass(),
                                        &ConfirmacaoRecebimentoDTO::StaticClass(), &RetornoPesquisaDTO::StaticClass(),
                                        &ConfirmacaoEstornoDTO::StaticClass()};
    // Guards the indexing in the loop, as the parameter count check does for params[0] and
    // params[1].
    ASSERT_EQ(info.methods.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const soap::MethodInfo& m = info.methods[i];
        EXPECT_EQ(m.name, names[i]);
        ASSERT_EQ(m.params.size(), 2u);
        EXPECT_EQ(m.params[0].name, "in0");
        EXPECT_EQ(&m.params[0].type(), requests[i]);
        EXPECT_EQ(m.params[1].name, "in1");
        // The second parameter is the same credentials class for all five operations, so it needs
        // no list of its own.
        EXPECT_EQ(&m.params[1].type(), &UsuarioFarmaciaDTO::StaticClass());
        EXPECT_EQ(&m.result(), results[i]);
    }
}

TEST_F(Registration, RunningItAgainChangesNothing)
{
    const auto before = soap::RemClassRegistry().Find(NamespaceServico, "UsuarioFarmaciaDTO");
    // SetUp has already registered the types, so this is at least the second call; the entry found
    // afterwards must still point to the same class.
    RegisterTypes();
    const auto after = soap::RemClassRegistry().Find(NamespaceServico, "UsuarioFarmaciaDTO");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->cls, after->cls);
    EXPECT_EQ(soap::InvRegistry().Find(ServicoSolicitacaoWS::IID)->soapAction, "");
}

} // namespace
