// The benchmarks' loopback HTTPS server as a program of its own, for runs
// that must measure the client alone (bench/heap_profile runs the client
// under valgrind). Prints "<url> <CA file>" once listening, then serves
// until its standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "bench/bench_records.h"
#include "bench/reply_server.h"
#include "tests/support/test_pki.h"

int main()
{
    try {
        const auto& pki = testsupport::TestPki::Get();
        const auto files = pki.Files(testsupport::TestCert::Localhost);
        bench::ReplyServer server(files.cert, files.key, bench::SampleReply("executarSolicitacao.xml"));
        std::cout << server.Url("/farmaciapopular-autorizador/services/ServicoSolicitacaoWS") << ' '
                  << pki.CaFile().string() << std::endl;
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reply_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
