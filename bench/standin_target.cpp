// The server bench/standin measures, and the request it posts:
//
//   standin_target <certificate> <key> <folder>
//
// The stand-in as `quintaro-cli autorizador` runs it (its contract, the
// ledger in memory, one log line per call, here to /dev/null), with the
// given certificate, on a free loopback port. Writes <folder>/request.xml
// (an executarSolicitacao body as the program sends it, with credentials
// the stand-in accepts), prints "port=", "path=", "pid=", "certificate=",
// "key=" and "ca=" lines and "ready", and serves until its standard input
// ends.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "authorizer/endpoints.h"
#include "bench/bench_records.h"
#include "soap/message_writer.h"
#include "standin/stand_in.h"

namespace {

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " <certificate> <key> <folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[3];
    const authorizer::UsuarioFarmaciaDTO credentials = bench::Credentials();
    std::ofstream(folder / "request.xml", std::ios::binary)
        << soap::WriteRequest("executarSolicitacao", authorizer::ServiceNamespace, bench::PreAuthorization(),
                              credentials)
               .wire;

    const std::unique_ptr<std::FILE, FileClose> log(std::fopen("/dev/null", "w"));
    standin::StandInOptions options;
    options.port = 0;
    options.certificate = argv[1];
    options.key = argv[2];
    options.certificateFolder = folder / "certificates";
    options.accounts = {credentials.usuarioFarmacia, credentials.senhaFarmacia, credentials.senhaVendedor,
                        credentials.usuarioVendedor};
    options.onCallLine = [&](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), log.get());
        std::fputc('\n', log.get());
        std::fflush(log.get());
    };
    standin::StandIn standIn(options);

    std::cout << "port=" << standIn.Port() << "\npath=" << authorizer::ServicePath << "\npid=" << ::getpid()
              << "\ncertificate=" << argv[1] << "\nkey=" << argv[2] << "\nca=" << standIn.CaFile().string()
              << "\nready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
