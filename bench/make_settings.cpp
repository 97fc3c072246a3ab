// Writes the settings file a returning user has, five fields with both
// passwords protected, into the given folder, so that start-up is measured
// reading it (and the password key) as it would at a pharmacy:
//
//   make_settings <folder>
//
// The key goes where the program looks for it ($XDG_CONFIG_HOME/quintaro);
// bench/run points XDG_CONFIG_HOME at a scratch folder first.
#include <cstdio>
#include <exception>
#include <string>

#include "core/settings/settings_file.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    try {
        quintaro::SaveFields(std::string(argv[1]) + "/Quintaro.ini",
                             {.cnpj = "12.345.678/0001-95",
                              .pharmacyLogin = "farmacia01",
                              .pharmacyPassword = "senhaF",
                              .sellerCpf = "123.456.789-09",
                              .sellerPassword = "senhaV"});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_settings: %s\n", e.what());
        return 1;
    }
    return 0;
}
