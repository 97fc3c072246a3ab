// The station DNA, printed by the outside tool gbasmsb.exe.
#include "app/frm_quintaro.h"

namespace quintaro {

std::string TFrmQuintaro::ExtraiDNAEstacao(const std::string&, const std::string&, const std::string&,
                                           const std::string&, const std::string&)
{
    return {}; // the capture of the tool's output comes with the station identification
}

std::string TFrmQuintaro::GetDosOutPut(const std::string&) { return {}; }

} // namespace quintaro
