// Writing requests and reading replies, in memory: the part of a call that
// is the program's own work rather than the network's.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_records.h"
#include "service/contract.h"
#include "service/endpoints.h"
#include "service/soap/reply_reader.h"
#include "service/soap/request_writer.h"

namespace {

using namespace wsfarmaciapopular;
using bench::Credentials;
using bench::PreAuthorization;
using bench::Reversal;
using bench::SampleReply;

void BM_WriteSolicitacao(benchmark::State& state)
{
    RegisterTypes();
    const auto request = PreAuthorization();
    const auto user = Credentials();
    for (auto _ : state) {
        std::string bytes = soap::WriteRequest("executarSolicitacao", NamespaceServico, request.get(), user.get());
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_WriteSolicitacao);

void BM_WriteEstorno(benchmark::State& state)
{
    RegisterTypes();
    const auto reversal = Reversal();
    const auto user = Credentials();
    for (auto _ : state) {
        std::string bytes = soap::WriteRequest("executarEstorno", NamespaceServico, reversal.get(), user.get());
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_WriteEstorno);

template <class Reply>
void ReadSample(benchmark::State& state, const char* file)
{
    RegisterTypes();
    const std::string body = SampleReply(file);
    for (auto _ : state) {
        std::unique_ptr<soap::TRemotable> record = soap::ReadReply(body, Reply::StaticClass());
        if (!record) state.SkipWithError("no record read");
        benchmark::DoNotOptimize(record.get());
    }
}

void BM_ReadSolicitacao(benchmark::State& state) { ReadSample<AutorizacaoDTO>(state, "executarSolicitacao.xml"); }
BENCHMARK(BM_ReadSolicitacao);

void BM_ReadEstorno(benchmark::State& state) { ReadSample<ConfirmacaoEstornoDTO>(state, "executarEstorno.xml"); }
BENCHMARK(BM_ReadEstorno);

} // namespace

BENCHMARK_MAIN();
