// An authorizer on loopback for a SOAP toolkit's client to call, from a
// script: it prints where the service and its description are, then serves
// until its standard input ends.
//
//   described_authorizer
//     url=https://127.0.0.1:PORT/...   the service's endpoint
//     ca=PATH                          the CA certificate (PEM) to trust
//     wsdl=PATH                        the service description, its address the endpoint's
//     cnpj=... login=... pharmacy-password=... seller-password=... seller-cpf=...
//     ready

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "authorizer/service_description.h"
#include "tests/support/authorizer_server.h"
#include "tests/support/test_pki.h"

int main()
{
    testsupport::AuthorizerServer authorizer;
    const std::filesystem::path folder = testsupport::TestPki::Get().CaFile().parent_path();
    const std::filesystem::path wsdl = folder / "ServicoSolicitacaoWS.wsdl";
    std::ofstream(wsdl) << authorizer::ServiceDescription(authorizer.Url());

    std::cout << "url=" << authorizer.Url() << "\n"
              << "ca=" << testsupport::TestPki::Get().CaFile().string() << "\n"
              << "wsdl=" << wsdl.string() << "\n"
              << "cnpj=12345678000195\nlogin=farmacia01\npharmacy-password=senhaF\n"
              << "seller-password=senhaV\nseller-cpf=12345678909\nready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
