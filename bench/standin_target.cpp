// The server bench/standin measures, and the request it posts:
//
//   standin_target <certificate> <key> <folder>
//
// Writes <folder>/request.xml (an executarSolicitacao body as the program
// sends it, with credentials the server accepts), starts the server on a
// free loopback port, prints "port=", "path=", "pid=", "certificate=",
// "key=" and "ca=" lines and "ready", and serves until its standard input
// ends.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "authorizer/endpoints.h"
#include "bench/bench_records.h"
#include "soap/message_writer.h"
#include "tests/support/authorizer_server.h"
#include "tests/support/test_pki.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " <certificate> <key> <folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[3];
    std::ofstream(folder / "request.xml", std::ios::binary)
        << soap::WriteRequest("executarSolicitacao", authorizer::ServiceNamespace, bench::PreAuthorization(),
                              bench::Credentials())
               .wire;

    // Until the stand-in's server is here: the tests' loopback authorizer,
    // with the tests' certificate.
    testsupport::AuthorizerServer server;
    const auto files = testsupport::TestPki::Get().Files(testsupport::TestCert::Localhost);
    const std::string url = server.Url();
    const std::string port = url.substr(url.rfind(':') + 1, url.find('/', 8) - url.rfind(':') - 1);
    std::cout << "port=" << port << "\npath=" << authorizer::ServicePath << "\npid=" << ::getpid()
              << "\ncertificate=" << files.cert.string() << "\nkey=" << files.key.string()
              << "\nca=" << testsupport::TestPki::Get().CaFile().string() << "\nready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
