// The station DNA, printed by the outside tool gbasmsb.exe in the program's
// folder.
#include "app/frm_quintaro.h"

#include "app/core/console_capture.h"
#include "app/core/station_dna.h"

namespace quintaro {

std::string TFrmQuintaro::ExtraiDNAEstacao(const std::string& CNPJ, const std::string& CPF, const std::string& CRM,
                                           const std::string& UF, const std::string& DataPrescricao)
{
    return quintaro::ExtraiDNAEstacao(seams_.programFolder, CNPJ, CPF, CRM, UF, DataPrescricao);
}

std::string TFrmQuintaro::GetDosOutPut(const std::string& Comando)
{
    return quintaro::GetDosOutPut(Comando, seams_.programFolder);
}

} // namespace quintaro
