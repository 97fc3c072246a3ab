// The station DNA, printed by the outside tool gbasmsb.exe in the program's
// folder.
#include "app/frm_quintaro.h"

#include "app/core/station_tool.h"

namespace quintaro {

std::string TFrmQuintaro::ExtraiDNAEstacao(const std::string& CNPJ, const std::string& CPF, const std::string& CRM,
                                           const std::string& UF, const std::string& DataPrescricao)
{
    const StationDnaQuery query{CNPJ, CPF, CRM, UF, DataPrescricao};
    return quintaro::ExtraiDNAEstacao({seams_.programFolder}, query, nullptr).dna;
}

} // namespace quintaro
