// Number text of SOAP messages: the same whatever the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace soap {

// A double as the writer sends it: at most 15 significant digits, trailing
// zeros dropped, fixed notation from 1E-4 up to below 1E15, scientific
// ("1.5E20", "1E-5") outside; "NaN", "INF", "-INF". The few doubles whose 15
// digits would round past the largest double get the digits (up to 17) that
// read back exactly.
std::string FloatToXS(double value);
std::string IntToXS(std::int32_t value);

// The reader's side. Throw ConvertError "'%s' is not a valid floating point
// value" / "'%s' is not a valid integer value" for text that is no number.
double XSToFloat(std::string_view text);
std::int32_t XSToInt(std::string_view text);

} // namespace soap
