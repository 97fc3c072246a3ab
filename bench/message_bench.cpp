// Writing requests and reading replies, in memory: the part of a call that
// is the program's own work rather than the network's.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <memory>
#include <string>

#include "bench/bench_records.h"
#include "authorizer/endpoints.h"
#include "soap/message_reader.h"
#include "soap/message_writer.h"

namespace {

using namespace authorizer;
using bench::SampleReply;

// The records are built before the loop, so the timing covers WriteRequest alone, without the
// clock read behind the pre-authorization's date.
void BM_WriteSolicitacao(benchmark::State& state)
{
    const auto request = bench::PreAuthorization();
    const auto user = bench::Credentials();
    for (auto _ : state) {
        soap::WrittenRequest written = soap::WriteRequest("executarSolicitacao", ServiceNamespace, request, user);
        // Both texts of the result go to DoNotOptimize, so the compiler cannot drop the work
        // behind either of them.
        benchmark::DoNotOptimize(written.wire.data());
        benchmark::DoNotOptimize(written.recorded.data());
    }
}
BENCHMARK(BM_WriteSolicitacao);

void BM_WriteEstorno(benchmark::State& state)
{
    const auto reversal = bench::Reversal();
    const auto user = bench::Credentials();
    for (auto _ : state) {
        soap::WrittenRequest written = soap::WriteRequest("executarEstorno", ServiceNamespace, reversal, user);
        benchmark::DoNotOptimize(written.wire.data());
        benchmark::DoNotOptimize(written.recorded.data());
    }
}
BENCHMARK(BM_WriteEstorno);

// Reply must have an arrMedicamentoDTO with data(), as both record types used below do. The file
// is read once, outside the loop, so the timing covers ReadReply on bytes already in memory.
template <class Reply>
void ReadSample(benchmark::State& state, const char* file)
{
    const std::string body = SampleReply(file);
    for (auto _ : state) {
        auto record = soap::ReadReply<Reply>(body);
        if (!record) state.SkipWithError("no record read");
        benchmark::DoNotOptimize(record->arrMedicamentoDTO.data());
    }
}

void BM_ReadSolicitacao(benchmark::State& state) { ReadSample<AutorizacaoDTO>(state, "executarSolicitacao.xml"); }
BENCHMARK(BM_ReadSolicitacao);

void BM_ReadEstorno(benchmark::State& state) { ReadSample<ConfirmacaoEstornoDTO>(state, "executarEstorno.xml"); }
BENCHMARK(BM_ReadEstorno);

// The floor under any reader built on libxml2: its parser alone, on the same
// reply with the same options, its events going to callbacks that do
// nothing.
void ParseOnly(benchmark::State& state, const char* file)
{
    struct CtxtFree {
        void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
    };
    const std::string body = SampleReply(file);
    // Callbacks not set here stay null and libxml2 skips them; with none that builds a tree, no
    // document is left to free.
    xmlSAXHandler events{};
    // Without this mark libxml2 takes the handler for SAX1 and does not call startElementNs and
    // endElementNs.
    events.initialized = XML_SAX2_MAGIC;
    events.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                               const xmlChar**) {};
    events.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
    events.characters = [](void*, const xmlChar*, int) {};
    // While the two pointers are equal, libxml2 does not test whether a run of text is blank.
    events.ignorableWhitespace = events.characters;
    // One-time global set-up, done here so that the first iteration does not pay for it.
    xmlInitParser();
    for (auto _ : state) {
        // A new context for each parse makes its allocation and release part of the floor. The
        // handler is copied into the context's own structure, so events can be reused.
        std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
        *ctxt->sax = events;
        xmlCtxtReadMemory(ctxt.get(), body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
        // No tree is built, so the returned document says nothing about success; this flag does.
        if (!ctxt->wellFormed) state.SkipWithError("not well-formed");
    }
}

void BM_ParseOnlySolicitacao(benchmark::State& state) { ParseOnly(state, "executarSolicitacao.xml"); }
BENCHMARK(BM_ParseOnlySolicitacao);

void BM_ParseOnlyEstorno(benchmark::State& state) { ParseOnly(state, "executarEstorno.xml"); }
BENCHMARK(BM_ParseOnlyEstorno);

} // namespace

BENCHMARK_MAIN();
