// This suite runs in a process where the contract was never registered.
#include <gtest/gtest.h>

#include "service/factory.h"

namespace {

using namespace wsfarmaciapopular;

TEST(FactoryWithoutRegistration, ContractCannotBeObtained)
{
    auto rio = soap::THTTPRIO::Create();
    std::weak_ptr<soap::THTTPRIO> given = rio;
    try {
        ServiceOptions options;
        options.protocols = AllTlsVersions();
        options.httpRio = rio;
        ObtemServicoSolicitacaoWS(options);
        FAIL() << "no error";
    } catch (const soap::EIntfCastError& e) {
        EXPECT_STREQ(e.what(), "Interface not supported");
    }
    // A given proxy survives the failure; the factory leaves it untouched
    // beyond its protocol set.
    EXPECT_FALSE(given.expired());
    EXPECT_EQ(rio.use_count(), 1);

    // A new proxy made for the call is released with the error (the sanitizer
    // build fails on a leak).
    ServiceOptions fresh;
    fresh.protocols = {soap::THTTPSecureProtocol::TLS12};
    EXPECT_THROW(ObtemServicoSolicitacaoWS(fresh), soap::EIntfCastError);
}

} // namespace
