// Writing requests and reading replies, in memory: the part of a call that
// is the program's own work rather than the network's.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <memory>
#include <string>

#include "bench/bench_records.h"
#include "service/contract.h"
#include "service/endpoints.h"
#include "service/soap/local_time.h"
#include "service/soap/message_reader.h"
#include "service/soap/message_writer.h"
#include "service/soap/reply_reader.h"
#include "service/soap/request_writer.h"
#include "service/wire_records.h"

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

// The table-driven codec on the same messages.
wire::UsuarioFarmaciaDTO TableCredentials() { return {"senhaF", "senhaV", "farmacia01", "12345678909"}; }

wire::SolicitacaoDTO TablePreAuthorization()
{
    wire::SolicitacaoDTO request;
    wire::MedicamentoDTO line;
    line.coCodigoBarra = "7899095201484";
    line.qtPrescrita = 30;
    line.qtSolicitada = 30;
    line.vlPrecoVenda = 17.5;
    request.arrMedicamentoDTO.emplace_back(line);
    request.coSolicitacaoFarmacia = "4321";
    request.dnaEstacao = "DNA-ESTACAO-01";
    request.dtEmissaoReceita = std::chrono::floor<std::chrono::days>(soap::LocalNow());
    request.nuCnpj = "12345678000195";
    request.nuCpf = "98765432100";
    request.nuCrm = "123456";
    request.sgUfCrm = "SP";
    return request;
}

wire::EstornoDTO TableReversal()
{
    wire::EstornoDTO reversal;
    wire::MedicamentoDTO line;
    line.coCodigoBarra = "7899095201484";
    line.qtDevolvida = 30;
    reversal.arrMedicamentoDTO.emplace_back(line);
    reversal.nuAutorizacao = "2024000123456";
    reversal.nuCnpj = "12345678000195";
    return reversal;
}

void BM_TableWriteSolicitacao(benchmark::State& state)
{
    const auto request = TablePreAuthorization();
    const auto user = TableCredentials();
    for (auto _ : state) {
        soap::WrittenRequest bytes = soap::WriteRequest("executarSolicitacao", NamespaceServico, request, user);
        benchmark::DoNotOptimize(bytes.wire.data());
    }
}
BENCHMARK(BM_TableWriteSolicitacao);

void BM_TableWriteEstorno(benchmark::State& state)
{
    const auto reversal = TableReversal();
    const auto user = TableCredentials();
    for (auto _ : state) {
        soap::WrittenRequest bytes = soap::WriteRequest("executarEstorno", NamespaceServico, reversal, user);
        benchmark::DoNotOptimize(bytes.wire.data());
    }
}
BENCHMARK(BM_TableWriteEstorno);

template <class Reply>
void TableReadSample(benchmark::State& state, const char* file)
{
    const std::string body = SampleReply(file);
    for (auto _ : state) {
        auto record = soap::ReadReply<Reply>(body);
        if (!record) state.SkipWithError("no record read");
        benchmark::DoNotOptimize(record->arrMedicamentoDTO.data());
    }
}

void BM_TableReadSolicitacao(benchmark::State& state) { TableReadSample<wire::AutorizacaoDTO>(state, "executarSolicitacao.xml"); }
BENCHMARK(BM_TableReadSolicitacao);

void BM_TableReadEstorno(benchmark::State& state) { TableReadSample<wire::ConfirmacaoEstornoDTO>(state, "executarEstorno.xml"); }
BENCHMARK(BM_TableReadEstorno);

// The floor under any reader built on libxml2: its parser alone, on the same
// reply with the same options, its events going to callbacks that do
// nothing.
void ParseOnly(benchmark::State& state, const char* file)
{
    struct CtxtFree {
        void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
    };
    const std::string body = SampleReply(file);
    xmlSAXHandler events{};
    events.initialized = XML_SAX2_MAGIC;
    events.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                               const xmlChar**) {};
    events.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
    events.characters = [](void*, const xmlChar*, int) {};
    events.ignorableWhitespace = events.characters;
    xmlInitParser();
    for (auto _ : state) {
        std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
        *ctxt->sax = events;
        xmlCtxtReadMemory(ctxt.get(), body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
        if (!ctxt->wellFormed) state.SkipWithError("not well-formed");
    }
}

void BM_ParseOnlySolicitacao(benchmark::State& state) { ParseOnly(state, "executarSolicitacao.xml"); }
BENCHMARK(BM_ParseOnlySolicitacao);

void BM_ParseOnlyEstorno(benchmark::State& state) { ParseOnly(state, "executarEstorno.xml"); }
BENCHMARK(BM_ParseOnlyEstorno);

} // namespace

BENCHMARK_MAIN();
