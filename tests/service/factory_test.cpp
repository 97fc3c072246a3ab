/*
 * Checks how ObtemServicoSolicitacaoWS turns a ServiceOptions into a configured service proxy.
 * Where a test needs to see the settings, it creates a THTTPRIO, passes it in as httpRio, and
 * reads the result back from that same shared object after the call. The tests cover the endpoint,
 * the TLS protocol set, the CA file and who keeps the proxy alive. The fixture calls RegisterTypes
 * before each test.
 */
#include <gtest/gtest.h>

#include "service/factory.h"

namespace {

using namespace wsfarmaciapopular;
using soap::THTTPSecureProtocol;

// The two addresses differ only in the host's "-hmg" and carry no query, so the WSDL rows can
// append "?wsdl" to them.
constexpr const char* kHomologacao =
    "https://farmaciapopular-autorizador-hmg.saude.gov.br/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";
constexpr const char* kProducao =
    "https://farmaciapopular-autorizador.saude.gov.br/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";

class Factory : public ::testing::Test {
protected:
    void SetUp() override { RegisterTypes(); }
};

// An address and a description location exclude each other: each row expects one filled and the
// other empty. A given address wins over the environment, and in WSDL mode it is used as the
// location just as written, with no second "?wsdl" added.
TEST_F(Factory, ChoosesTheEndpointByEnvironmentAndMode)
{
    const struct {
        bool homologacao, wsdl;
        const char* addr;
        std::string url, wsdlLocation, service, port;
    } cases[] = {
        {true, false, "", kHomologacao, "", "", ""},
        {false, false, "", kProducao, "", "", ""},
        {true, true, "", "", std::string(kHomologacao) + "?wsdl", "ServicoSolicitacaoWSService", "ServicoSolicitacaoWS"},
        {false, true, "", "", std::string(kProducao) + "?wsdl", "ServicoSolicitacaoWSService", "ServicoSolicitacaoWS"},
        {false, false, "https://127.0.0.1:8443/x", "https://127.0.0.1:8443/x", "", "", ""},
        {true, true, "https://127.0.0.1/d?wsdl", "", "https://127.0.0.1/d?wsdl", "ServicoSolicitacaoWSService",
         "ServicoSolicitacaoWS"},
    };
    for (const auto& c : cases) {
        auto rio = soap::THTTPRIO::Create();
        ServiceOptions options;
        options.homologacao = c.homologacao;
        options.protocols = AllTlsVersions();
        options.useWSDL = c.wsdl;
        options.address = c.addr;
        options.httpRio = rio;
        auto service = ObtemServicoSolicitacaoWS(options);
        ASSERT_TRUE(service);
        EXPECT_EQ(rio->URL(), c.url);
        EXPECT_EQ(rio->WSDLLocation(), c.wsdlLocation);
        EXPECT_EQ(rio->Service(), c.service);
        EXPECT_EQ(rio->Port(), c.port);
    }
}

// Each protocol is one bit, so a set is a sum: SSL3, TLS 1.1 and TLS 1.2 give 2 + 8 + 16 = 26. The
// proxy starts with all five bits, 31, so a factory that merged sets instead of replacing them
// would fail. The zero row shows that an empty set also replaces.
TEST_F(Factory, GivesTheProxyExactlyTheChosenProtocolSet)
{
    const struct {
        bool ssl2, ssl3, tls1, tls11, tls12;
        std::uint8_t bits;
    } cases[] = {
        {false, false, false, false, false, 0}, {true, false, false, false, false, 1},
        {false, true, false, false, false, 2},  {false, false, true, false, false, 4},
        {false, false, false, true, false, 8},  {false, false, false, false, true, 16},
        {true, true, true, true, true, 31},     {false, true, false, true, true, 26},
    };
    for (const auto& c : cases) {
        auto rio = soap::THTTPRIO::Create();
        // Whatever the given proxy held before is discarded.
        rio->HTTPWebNode().SecureProtocols(soap::THTTPSecureProtocols::FromBits(31));
        ServiceOptions options;
        options.protocols = soap::THTTPSecureProtocols::FromBits(c.bits);
        options.httpRio = rio;
        ObtemServicoSolicitacaoWS(options);
        EXPECT_EQ(rio->HTTPWebNode().SecureProtocols().Bits(), c.bits);
    }
}

// With no proxy given, the factory makes its own and the returned reference must be its only
// owner. A copy kept elsewhere, or a cycle of shared pointers, would keep the weak pointer from
// expiring.
TEST_F(Factory, ANewProxyLivesAsLongAsTheContractReference)
{
    ServiceOptions options;
    options.protocols = {soap::THTTPSecureProtocol::TLS12};
    auto service = ObtemServicoSolicitacaoWS(options);
    std::weak_ptr<ServicoSolicitacaoWS> weak = service;
    ASSERT_TRUE(service);
    service.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(Factory, AGivenProxyStaysTheCallers)
{
    auto rio = soap::THTTPRIO::Create();
    std::weak_ptr<soap::THTTPRIO> weak = rio;
    {
        ServiceOptions options;
        options.protocols = {soap::THTTPSecureProtocol::SSL3};
        options.httpRio = rio;
        auto service = ObtemServicoSolicitacaoWS(options);
        EXPECT_TRUE(rio->HTTPWebNode().SecureProtocols().Contains(THTTPSecureProtocol::SSL3));
    }
    EXPECT_FALSE(weak.expired());
    // Dropping the last reference must destroy the proxy, which shows that the factory left no
    // hidden owner behind.
    rio.reset();
    EXPECT_TRUE(weak.expired());
}

// Unlike the protocol set, an empty CA file does not overwrite: only a non-empty value replaces
// what the proxy already had.
TEST_F(Factory, HandsTheCaFileToTheTransport)
{
    const struct {
        const char* proxyHad;  // the given proxy's own CA file
        const char* given;     // ServiceOptions::caFile
        const char* expected;
    } cases[] = {
        {"", "", ""},                                     // the system store
        {"", "/etc/quintaro/ca.pem", "/etc/quintaro/ca.pem"},
        {"/tmp/test-ca.pem", "", "/tmp/test-ca.pem"},     // empty leaves the proxy's own
        {"/tmp/test-ca.pem", "/srv/ca.pem", "/srv/ca.pem"},
    };
    for (const auto& c : cases) {
        auto rio = soap::THTTPRIO::Create();
        rio->HTTPWebNode().Settings().caFile = c.proxyHad;
        ServiceOptions options;
        options.caFile = c.given;
        options.httpRio = rio;
        ObtemServicoSolicitacaoWS(options);
        EXPECT_EQ(rio->HTTPWebNode().Settings().caFile, c.expected) << c.proxyHad << " / " << c.given;
    }
}

// Configures the same proxy twice, so the second call has to clear what the first one stored. The
// environment is never set here, and the expected address shows that homologacao is the default.
TEST_F(Factory, SettingAnAddressDropsTheDescriptionLocation)
{
    auto rio = soap::THTTPRIO::Create();
    ServiceOptions options;
    options.protocols = AllTlsVersions();
    options.useWSDL = true;
    options.httpRio = rio;
    ObtemServicoSolicitacaoWS(options);
    EXPECT_FALSE(rio->WSDLLocation().empty());
    options.useWSDL = false;
    ObtemServicoSolicitacaoWS(options);
    EXPECT_EQ(rio->WSDLLocation(), "");
    EXPECT_EQ(rio->URL(), kHomologacao);
}

} // namespace
