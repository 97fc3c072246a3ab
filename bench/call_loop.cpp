// Consecutive calls, each with a fresh client, as a run of the program makes
// them, against a server of another process (reply_server):
//
//   call_loop <url> <CA file> <calls>
//
// Under valgrind's massif it takes a heap snapshot after each call listed in
// kSnapshots, to massif.after-<n>.out in the current folder, so that
// bench/heap_profile can compare the heap after the first calls with the
// heap after the last.
#include <valgrind/valgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_records.h"
#include "authorizer/operations.h"

namespace {

constexpr int kSnapshots[] = {1, 10, 25, 50, 75, 100};

void Snapshot(int call)
{
    if (!RUNNING_ON_VALGRIND) return;
    const std::string command = "snapshot massif.after-" + std::to_string(call) + ".out";
    VALGRIND_MONITOR_COMMAND(command.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <url> <CA file> <calls>\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const std::string caFile = argv[2];
    const int calls = std::atoi(argv[3]);
    try {
        const auto request = bench::PreAuthorization();
        const auto user = bench::Credentials();
        for (int call = 1; call <= calls; ++call) {
            {
                authorizer::ServiceOptions options;
                options.protocols = {tls::Version::TLS12};
                options.address = url;
                options.caFile = caFile;
                const auto reply = authorizer::RequestAuthorization(request, user, options);
                if (!reply || reply->inAutorizacaoSolicitacao != "00S") {
                    std::fprintf(stderr, "call_loop: unexpected reply at call %d\n", call);
                    return 1;
                }
            }
            if (std::find(std::begin(kSnapshots), std::end(kSnapshots), call) != std::end(kSnapshots))
                Snapshot(call);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "call_loop: %s\n", e.what());
        return 1;
    }
    return 0;
}
