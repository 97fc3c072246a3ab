// The four requests of a test sale, byte for byte as the service has always
// received them, and their recorded copies without the passwords.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "authorizer/endpoints.h"
#include "soap/message_writer.h"
#include "tests/support/golden_requests.h"
#include "tests/support/sample_records.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace authorizer;
using namespace std::chrono;

TEST(RequestWire, EachPhaseRequestIsTheGoldenBytes)
{
    // Brazilian Portuguese writes a decimal comma and groups thousands with dots, so a number
    // formatted through the locale would differ from the golden bytes. Where that locale is not
    // installed the test stops at the assertion, since a pass would prove nothing.
    testsupport::ScopedLocale comma("pt_BR.UTF-8");
    ASSERT_TRUE(comma.available());
    // This zone has to be in force before the local midnight is taken and until the requests are
    // written, because the date goes out with the zone's offset.
    testsupport::ScopedTimeZone brasilia("America/Sao_Paulo");
    const auto user = testsupport::SampleCredentials();
    const auto issued = testsupport::LocalMidnight(2024y / May / 6);

    const std::pair<const char*, soap::WrittenRequest> cases[] = {
        {"executarSolicitacao", soap::WriteRequest("executarSolicitacao", ServiceNamespace,
                                                   testsupport::SamplePreAuthorization(issued), user)},
        {"confirmarAutorizacao",
         soap::WriteRequest("confirmarAutorizacao", ServiceNamespace, testsupport::SampleConfirmation(), user)},
        {"confirmarRecebimento",
         soap::WriteRequest("confirmarRecebimento", ServiceNamespace, testsupport::SampleReceipt(), user)},
        {"executarEstorno", soap::WriteRequest("executarEstorno", ServiceNamespace, testsupport::SampleReversal(), user)},
    };
    for (const auto& [operation, written] : cases) {
        std::string golden = testsupport::GoldenRequest(std::string(operation) + ".xml");
        EXPECT_EQ(written.wire, golden) << operation;
        // Each golden file must contain both texts: find would otherwise give npos and replace
        // would throw std::out_of_range. Only the first match of each is masked.
        for (const char* secret : {">senhaF<", ">senhaV<"})
            golden.replace(golden.find(secret), std::strlen(secret), ">********<");
        EXPECT_EQ(written.recorded, golden) << operation;
    }
}

} // namespace
