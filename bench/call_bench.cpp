// One whole call, as each phase makes it: one of the operations with a
// fresh HTTPS client and a new TLS handshake with the server certificate
// verified, the request written, posted and the reply read. The yardstick is
// a bare libcurl POST of the same request bytes to the same loopback server,
// trusting a CA file of one certificate.
//
// The call is given that CA file too, through the options' caFile: the loopback CA is in no system store. The exchange hands
// that file to libcurl, which reads it on each call at the same point of the
// handshake as for the bare POST (once the ClientHello is out, while the
// server works on its answer); so the comparison measures what the program
// adds around the same handshake (writer, reader, the exchange's set-up).
// BM_SystemStoreCall shows the program's own path: the system store, read
// once per process and shared by every fresh client (the call is refused,
// the loopback CA being unknown to it, after the same handshake work).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_records.h"
#include "bench/reply_server.h"
#include "authorizer/endpoints.h"
#include "authorizer/operations.h"
#include "net/errors.h"
#include "soap/errors.h"
#include "soap/message_writer.h"
#include "tests/support/test_pki.h"

namespace {

using namespace authorizer;

constexpr char kPath[] = "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";

// One server and one set of records for every benchmark of the run.
struct Fixture {
    Fixture()
    {
                const auto& pki = testsupport::TestPki::Get();
        const auto files = pki.Files(testsupport::TestCert::Localhost);
        caFile = pki.CaFile().string();
        server = std::make_unique<bench::ReplyServer>(files.cert, files.key,
                                                      bench::SampleReply("executarSolicitacao.xml"));
        url = server->Url(kPath);
        request = bench::PreAuthorization();
        user = bench::Credentials();
    }

    std::string caFile;
    std::unique_ptr<bench::ReplyServer> server;
    std::string url;
    SolicitacaoDTO request;
    UsuarioFarmaciaDTO user;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// As the first phase calls it, with TLS 1.2 ticked (the default); every
// call has a client of its own.
ServiceOptions CallOptions(const Fixture& f, const std::string& caFile)
{
    ServiceOptions options;
    options.protocols = {tls::Version::TLS12};
    options.address = f.url;
    options.caFile = caFile;
    return options;
}

bool OperationCall(const Fixture& f)
{
    const auto reply = RequestAuthorization(f.request, f.user, CallOptions(f, f.caFile));
    return reply && reply->inAutorizacaoSolicitacao == "00S";
}

void BM_OperationCall(benchmark::State& state)
{
    const Fixture& f = Shared();
    for (auto _ : state)
        if (!OperationCall(f)) state.SkipWithError("unexpected reply");
}
BENCHMARK(BM_OperationCall)->UseRealTime()->Unit(benchmark::kMicrosecond);

struct CurlFree {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

size_t Collect(char* data, size_t size, size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// The same request bytes and headers, posted by libcurl on a fresh handle.
class BarePost {
public:
    explicit BarePost(const Fixture& f)
        : f_(f), bytes_(soap::WriteRequest("executarSolicitacao", ServiceNamespace, f.request, f.user).wire)
    {
        for (const char* line : {"User-Agent: Quintaro-SOAP/" QUINTARO_VERSION, "Content-Type: text/xml; charset=utf-8",
                                 "SOAPAction: \"\"", "Accept: */*", "Expect:"}) {
            curl_slist* grown = curl_slist_append(headers_.get(), line);
            if (!grown) throw std::bad_alloc();
            headers_.release();
            headers_.reset(grown);
        }
    }

    bool operator()() const
    {
        std::unique_ptr<CURL, CurlFree> h(curl_easy_init());
        std::string body;
        curl_easy_setopt(h.get(), CURLOPT_URL, f_.url.c_str());
        curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L); // as the exchange: no signal handlers per call
        curl_easy_setopt(h.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers_.get());
        curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, bytes_.data());
        curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes_.size()));
        curl_easy_setopt(h.get(), CURLOPT_CAINFO, f_.caFile.c_str());
        curl_easy_setopt(h.get(), CURLOPT_CAPATH, static_cast<const char*>(nullptr)); // that file alone
        curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &body);
        return curl_easy_perform(h.get()) == CURLE_OK && !body.empty();
    }

private:
    const Fixture& f_;
    std::string bytes_;
    std::unique_ptr<curl_slist, SlistFree> headers_;
};

void BM_BareCurl(benchmark::State& state)
{
    const BarePost post(Shared());
    for (auto _ : state)
        if (!post()) state.SkipWithError("bare POST failed");
}
BENCHMARK(BM_BareCurl)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The two, call for call in turn, so that both meet the same moments of a
// busy machine; the counters are the medians of each and their ratio.
void BM_SideBySide(benchmark::State& state)
{
    const Fixture& f = Shared();
    const BarePost bare(f);
    std::vector<double> callUs, bareUs;
    const auto timed = [](auto&& call, std::vector<double>& samples) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = call();
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        return ok;
    };
    for (auto _ : state) {
        if (!timed([&] { return OperationCall(f); }, callUs) || !timed(bare, bareUs))
            state.SkipWithError("a call failed");
    }
    const auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double call = median(callUs);
    const double plain = median(bareUs);
    state.counters["call_us"] = call;
    state.counters["bare_us"] = plain;
    state.counters["ratio"] = plain > 0 ? call / plain : 0;
}
BENCHMARK(BM_SideBySide)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SystemStoreCall(benchmark::State& state)
{
    const Fixture& f = Shared();
    for (auto _ : state) {
        try {
            RequestAuthorization(f.request, f.user, CallOptions(f, {}));
            state.SkipWithError("the loopback CA was trusted");
        } catch (const net::CertificateError&) {
            // Expected: the system store does not hold the loopback CA.
        }
    }
}
BENCHMARK(BM_SystemStoreCall)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
