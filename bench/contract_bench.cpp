// The stand-in's contract for one call on one thread, in memory: the body
// read, the rules over an in-memory ledger and the reply written, with no
// network; and, beside it, the codec's part of that call alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "authorizer/endpoints.h"
#include "authorizer/served_calls.h"
#include "bench/bench_records.h"
#include "soap/message_writer.h"
#include "standin/call_handler.h"

namespace {

std::string PreAuthorizationRequest()
{
    return soap::WriteRequest("executarSolicitacao", authorizer::ServiceNamespace, bench::PreAuthorization(),
                              bench::Credentials())
        .wire;
}

// Each call grants a new authorization, as a keep-alive load does.
void BM_ContractCall(benchmark::State& state)
{
    const auto credentials = bench::Credentials();
    standin::ContractSettings settings;
    settings.accounts = {credentials.usuarioFarmacia, credentials.senhaFarmacia, credentials.senhaVendedor,
                         credentials.usuarioVendedor};
    // As the stand-in runs with no record of the exchanges.
    settings.copyRequests = false;
    const auto handler = standin::MakeContractHandler(settings);
    const std::string request = PreAuthorizationRequest();
    for (auto _ : state) {
        standin::HandledCall handled = handler->Handle(request);
        if (handled.summary.result != "00S") state.SkipWithError("not granted");
        benchmark::DoNotOptimize(handled.answer.body.data());
    }
}
BENCHMARK(BM_ContractCall);

void BM_ReadCall(benchmark::State& state)
{
    const std::string request = PreAuthorizationRequest();
    for (auto _ : state) {
        const authorizer::ReceivedCall call =
            authorizer::ReadCall(request, authorizer::Strictness::AsServiceStack, authorizer::MaskedCopy::Skipped);
        benchmark::DoNotOptimize(&call);
    }
}
BENCHMARK(BM_ReadCall);

} // namespace

BENCHMARK_MAIN();
