// The sets of fields that save_loop saves and the tests expect back. Any two
// sets differ in every key, so a value tells which save wrote it; the
// passwords double as markers to look for on the disk.
#pragma once

#include <string>

#include "core/settings/settings_file.h"

namespace savetest {

inline quintaro::Credentials SampleFields(int set)
{
    const std::string n(1, static_cast<char>('0' + set));
    return {
        .cnpj = "1" + n + ".345.678/0001-9" + n,
        .pharmacyLogin = "farmacia.login." + n,
        .pharmacyPassword = "Marcador#Farmacia" + n + "!senha",
        .sellerCpf = "55" + n + ".555.553-9" + n,
        .sellerPassword = "Marcador#Vendedor" + n + "!senha",
    };
}

} // namespace savetest
