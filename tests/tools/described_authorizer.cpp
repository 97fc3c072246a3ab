// The stand-in authorizer on loopback, for a SOAP toolkit's client to call
// from a script: its contract in memory, its own private CA made in a
// scratch folder. It prints where the service is and what it accepts, then
// serves until its standard input ends.
//
//   described_authorizer
//     url=https://127.0.0.1:PORT/...   the service's endpoint
//     ca=PATH                          the CA certificate (PEM) to trust
//     wsdl=URL                         the service's description, the stand-in's own ?wsdl
//     cnpj=... login=... pharmacy-password=... seller-password=... seller-cpf=...
//     ready

#include <iostream>
#include <string>

#include "authorizer/endpoints.h"
#include "standin/stand_in.h"
#include "tests/support/scoped_env.h"

int main()
{
    const testsupport::TempDir folder;
    standin::StandInOptions options;
    options.port = 0;
    options.certificateFolder = folder.path() / "autorizador";
    options.accounts = {"farmacia01", "senhaF", "senhaV", "12345678909"};
    const standin::Accounts& accounts = options.accounts;
    std::cout << "login=" << accounts.pharmacyLogin << "\npharmacy-password=" << accounts.pharmacyPassword
              << "\nseller-password=" << accounts.sellerPassword << "\nseller-cpf=" << accounts.sellerCpf << "\n";

    standin::StandIn standIn(options);
    std::cout << "url=" << standIn.Url() << "\nca=" << standIn.CaFile().string()
              << "\nwsdl=" << authorizer::DescriptionAddress(standIn.Url()) << "\ncnpj=12345678000195\nready"
              << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
