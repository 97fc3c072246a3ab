// An authorizer on loopback for a SOAP toolkit's client to call, from a
// script: the stand-in's contract behind the tests' HTTPS server, its
// description at ?wsdl. It prints where the service is and what it accepts,
// then serves until its standard input ends.
//
//   described_authorizer
//     url=https://127.0.0.1:PORT/...   the service's endpoint
//     ca=PATH                          the CA certificate (PEM) to trust
//     wsdl=URL                         the service's description
//     cnpj=... login=... pharmacy-password=... seller-password=... seller-cpf=...
//     ready

#include <iostream>
#include <memory>
#include <string>

#include "authorizer/endpoints.h"
#include "authorizer/service_description.h"
#include "standin/call_handler.h"
#include "tests/support/test_pki.h"
#include "tests/support/tls_server.h"

namespace {

const standin::Accounts kAccounts{"farmacia01", "senhaF", "senhaV", "12345678909"};

testsupport::Reply Answer(const standin::HttpAnswer& answer)
{
    testsupport::Reply reply;
    reply.statusLine = "HTTP/1.1 " + std::to_string(answer.status) + (answer.status == 200 ? " OK" : " Error");
    reply.headers = {{"Content-Type", answer.contentType}};
    reply.body = answer.body;
    return reply;
}

} // namespace

int main()
{
    standin::ContractSettings settings;
    settings.accounts = kAccounts;
    const std::unique_ptr<standin::CallHandler> contract = standin::MakeContractHandler(settings);
    testsupport::TlsServer server;
    const std::string url = server.Url(authorizer::ServicePath);
    const std::string description = authorizer::ServiceDescription(url);
    server.Handle([&](const testsupport::ReceivedRequest& request) {
        if (request.method == "GET" && request.target == std::string(authorizer::ServicePath) + "?wsdl")
            return testsupport::Reply::Xml(description);
        return Answer(contract->Handle(request.body).answer);
    });

    std::cout << "url=" << url << "\nca=" << testsupport::TestPki::Get().CaFile().string()
              << "\nwsdl=" << authorizer::DescriptionAddress(url) << "\ncnpj=12345678000195\nlogin="
              << kAccounts.pharmacyLogin << "\npharmacy-password=" << kAccounts.pharmacyPassword
              << "\nseller-password=" << kAccounts.sellerPassword << "\nseller-cpf=" << kAccounts.sellerCpf
              << "\nready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
