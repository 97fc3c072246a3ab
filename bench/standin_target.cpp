// The server bench/standin measures, and the request it posts:
//
//   standin_target <certificate> <key> <folder> [alone]
//
// The stand-in as `quintaro-cli autorizador` runs it (its contract, the
// ledger in memory, one log line per call, here to /dev/null), with the
// given certificate, on a free loopback port; with "alone", its HTTPS
// server alone, answering every call with the contract's reply to the
// request, made once. Writes <folder>/request.xml
// (an executarSolicitacao body as the program sends it, with credentials
// the stand-in accepts), prints "port=", "path=", "pid=", "certificate=",
// "key=" and "ca=" lines and "ready", and serves until its standard input
// ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "authorizer/endpoints.h"
#include "bench/bench_records.h"
#include "soap/message_writer.h"
#include "standin/call_handler.h"
#include "standin/stand_in.h"

namespace {

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The contract's answer to the request, given to every call.
class FixedAnswer : public standin::CallHandler {
public:
    explicit FixedAnswer(standin::HandledCall call) : call_(std::move(call)) {}
    standin::HandledCall Handle(std::string_view) override { return call_; }

private:
    const standin::HandledCall call_;
};

std::unique_ptr<standin::CallHandler> FixedReply(const standin::Accounts& accounts, const std::string& request)
{
    standin::ContractSettings settings;
    settings.accounts = accounts;
    return std::make_unique<FixedAnswer>(standin::MakeContractHandler(settings)->Handle(request));
}

} // namespace

int main(int argc, char** argv)
{
    const bool alone = argc == 5 && std::string_view(argv[4]) == "alone";
    if (argc != 4 && !alone) {
        std::cerr << "usage: " << argv[0] << " <certificate> <key> <folder> [alone]\n";
        return 2;
    }
    const std::filesystem::path folder = argv[3];
    const authorizer::UsuarioFarmaciaDTO credentials = bench::Credentials();
    const std::string request = soap::WriteRequest("executarSolicitacao", authorizer::ServiceNamespace,
                                                   bench::PreAuthorization(), credentials)
                                    .wire;
    std::ofstream(folder / "request.xml", std::ios::binary) << request;

    const std::unique_ptr<std::FILE, FileClose> log(std::fopen("/dev/null", "w"));
    standin::StandInOptions options;
    options.port = 0;
    if (const char* threads = std::getenv("STANDIN_THREADS")) options.threads = static_cast<unsigned>(std::atoi(threads));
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
    const auto standIn = alone ? std::make_unique<standin::StandIn>(options, FixedReply(options.accounts, request))
                               : std::make_unique<standin::StandIn>(options);

    std::cout << "port=" << standIn->Port() << "\npath=" << authorizer::ServicePath << "\npid=" << ::getpid()
              << "\ncertificate=" << argv[1] << "\nkey=" << argv[2] << "\nca=" << standIn->CaFile().string()
              << "\nready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
