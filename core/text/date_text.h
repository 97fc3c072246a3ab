// Dates as the operator's regional settings write them.
#pragma once

#include <chrono>
#include <string>

namespace quintaro {

// "DD/MM/YYYY" with the locale's date separator in place of each "/".
std::string FormatDateDDMMYYYY(std::chrono::local_days date);

} // namespace quintaro
