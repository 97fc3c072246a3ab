// The number texts of SOAP messages. Any text either reads as a number or
// ends in ConvertError, and a plain decimal number reads as the C library
// reads it; what the writer makes of a finite double reads back as the same
// number to 15 significant digits; an integer reads back exactly. Runs under
// a locale with a decimal comma, which must change nothing.
#include <locale.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "soap/errors.h"
#include "soap/xs_number.h"

namespace {

// The number rounded to 15 significant digits, as text. The writer sends
// minus zero as "0", the same number.
std::string FifteenDigits(double x)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", x == 0 ? 0.0 : x);
    return buf;
}

void CheckFloatRoundTrip(double x)
{
    if (!std::isfinite(x)) return;
    const std::string text = soap::FloatToXS(x);
    const double back = soap::XSToFloat(text); // a throw here escapes: a finding
    if (FifteenDigits(back) != FifteenDigits(x)) std::abort();
}

void CheckIntRoundTrip(std::int32_t n)
{
    if (soap::XSToInt(soap::IntToXS(n)) != n) std::abort();
}

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

// The C library's reading of a plain decimal text, as a second opinion:
// true when strtod takes the whole text and the result is a normal number.
bool CLibraryReads(std::string_view text, double& value)
{
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return false;
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    value = strtod_l(s.c_str(), &end, CLocale());
    return end == s.c_str() + s.size() && errno == 0 && (value == 0 || std::isnormal(value));
}

// An optional sign and decimal digits whose value fits 32 bits.
bool PlainInteger(std::string_view text, std::int32_t& value)
{
    const std::string_view digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const long long wide = std::strtoll(std::string(text).c_str(), nullptr, 10);
    if (wide < INT32_MIN || wide > INT32_MAX) return false;
    value = static_cast<std::int32_t>(wide);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_ALL, "pt_BR.UTF-8"); // a decimal comma; absent locales change nothing
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    double expected = 0;
    const bool plainDecimal = CLibraryReads(text, expected);
    std::optional<double> read;
    try {
        read = soap::XSToFloat(text);
    } catch (const soap::ConvertError&) {
        if (plainDecimal) std::abort(); // a plain decimal number was refused
    }
    if (read) {
        if (plainDecimal && *read != expected) std::abort();
        CheckFloatRoundTrip(*read);
    }

    std::int32_t expectedInt = 0;
    const bool plainInteger = PlainInteger(text, expectedInt);
    std::optional<std::int32_t> readInt;
    try {
        readInt = soap::XSToInt(text);
    } catch (const soap::ConvertError&) {
        if (plainInteger) std::abort(); // a plain integer was refused
    }
    if (readInt) {
        if (plainInteger && *readInt != expectedInt) std::abort();
        CheckIntRoundTrip(*readInt);
    }

    // The raw bytes as numbers too, to reach every double the writer may see.
    if (size >= sizeof(double)) {
        double x;
        std::memcpy(&x, data, sizeof x);
        CheckFloatRoundTrip(x);
    }
    if (size >= sizeof(std::int32_t)) {
        std::int32_t n;
        std::memcpy(&n, data, sizeof n);
        CheckIntRoundTrip(n);
    }
    return 0;
}
