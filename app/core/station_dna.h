// The station DNA: a text the outside tool gbasmsb.exe, kept in the
// program's folder, prints for the data of a sale.
#pragma once

#include <string>

namespace quintaro {

// Runs "<programFolder>gbasmsb.exe --solicitacao CPF CNPJ CRM UF
// DataPrescricao" (note: the CPF before the CNPJ) in programFolder, which
// ends with '/', and returns what it printed without leading and trailing
// characters of code 32 or less. Never fails because of the tool: whatever it
// or the shell printed is the DNA, and a command that cannot start gives "".
std::string ExtraiDNAEstacao(const std::string& programFolder, const std::string& CNPJ, const std::string& CPF,
                             const std::string& CRM, const std::string& UF, const std::string& DataPrescricao);

} // namespace quintaro
