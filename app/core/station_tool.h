// The station DNA: a text the outside tool gbasmsb.exe prints for the data
// of a sale.
#pragma once

#include <string>

namespace quintaro {

inline constexpr char kStationToolName[] = "gbasmsb.exe";

struct StationDnaQuery {
    std::string cnpj, cpf, crm, uf, prescriptionDate;
};

} // namespace quintaro
