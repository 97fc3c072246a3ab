// The four requests of a test sale, byte for byte as the service has always
// received them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "service/contract.h"
#include "service/endpoints.h"
#include "service/soap/request_writer.h"
#include "tests/support/golden_requests.h"
#include "tests/support/sample_records.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace wsfarmaciapopular;

// Writes each request from a sample record and compares it with the stored file named after its
// operation, such as executarEstorno.xml.
TEST(RequestWire, EachPhaseRequestIsTheGoldenBytes)
{
    RegisterTypes();
    // This locale writes a decimal comma. Number formatting that followed the locale would turn
    // 1.5 into 1,5 and no longer match the stored bytes.
    testsupport::ScopedLocale comma("pt_BR.UTF-8");
    // Without the locale installed the comparison would prove nothing about commas, so the test
    // stops here.
    ASSERT_TRUE(comma.available());
    // Dates are written with the offset of the local zone, so the zone is fixed to keep the bytes
    // independent of the machine.
    testsupport::ScopedTimeZone brasilia("America/Sao_Paulo");
    const auto user = testsupport::SampleCredentials();
    const soap::DateTimeParts issued{2024, 5, 6, 0, 0, 0, 0};

    struct Case {
        const char* operation;
        std::function<std::string()> write;
    };
    const auto write = [&](const char* operation, const soap::TRemotable& in0) {
        return soap::WriteRequest(operation, NamespaceServico, &in0, user.get());
    };
    const Case cases[] = {
        {"executarSolicitacao", [&] { return write("executarSolicitacao", *testsupport::SamplePreAuthorization(&issued)); }},
        {"confirmarAutorizacao", [&] { return write("confirmarAutorizacao", *testsupport::SampleConfirmation()); }},
        {"confirmarRecebimento", [&] { return write("confirmarRecebimento", *testsupport::SampleReceipt()); }},
        {"executarEstorno", [&] { return write("executarEstorno", *testsupport::SampleReversal()); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.write(), testsupport::GoldenRequest(std::string(c.operation) + ".xml")) << c.operation;
}

} // namespace
