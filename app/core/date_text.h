// Dates as the operator's regional settings write them.
#pragma once

#include <string>

#include "service/service_types.h"

namespace quintaro {

// "DD/MM/YYYY" with the locale's date separator in place of each "/".
std::string FormatDateDDMMYYYY(wsfarmaciapopular::TDateTime date);

} // namespace quintaro
