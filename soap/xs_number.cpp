/*
 * Converts doubles and 32-bit integers to XML Schema number text and back. Doubles go through
 * to_chars and from_chars, which ignore the locale; FloatToXS takes digits and exponent from a
 * scientific form and lays them out itself. The readers trim XML white space first and quote the
 * untrimmed text in the ConvertError they throw. XSToFloat tries the three special words, then
 * lets IsDecimalNumber judge the form before it converts.
 */
#include "soap/xs_number.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/ascii_text.h"
#include "soap/errors.h"

namespace soap {
namespace {

using text::EqualsIgnoringCase;

// XML Schema collapses the white space around a number.
std::string_view Trim(std::string_view s) { return text::Trim(s, text::IsXmlSpace); }

// Only the plain decimal form: optional sign, digits with at most one '.',
// optional exponent. from_chars alone would also take "inf", hex and the like.
bool IsDecimalNumber(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "+" do not.
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

} // namespace

std::string FloatToXS(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // Catches -0.0 too, which would otherwise come out as "-0".
    if (value == 0) return "0";

    // 15 significant digits as d.dddddddddddddde±x, then laid out anew.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    // Next to the largest double, rounding to 15 digits can pass it
    // (1.79769313486232E308), a text no reader takes back; the shortest exact
    // form stands in there.
    if (std::fabs(value) >= 1e308) {
        double back = 0;
        if (std::from_chars(buf, res.ptr, back).ec == std::errc::result_out_of_range)
            res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    }
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    const bool negative = sci[0] == '-';
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c >= '0' && c <= '9') digits += c;
    int exponent = 0;
    // from_chars takes a '-' but no '+', so a plus sign is skipped: "e+20" is read from the 2.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    // exponent is the power of ten of the first digit: 0.00012 has digits "12" and exponent -4, so
    // three zeros follow "0.".
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            // 1500 has digits "15" and exponent 3, so two zeros fill up four places; 12.5 has
            // "125" and 1, so the point goes after two digits.
            const auto intDigits = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= intDigits) {
                out += digits;
                out.append(intDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, intDigits);
                out += '.';
                out += digits.substr(intDigits);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return out;
}

std::string IntToXS(std::int32_t value) { return std::to_string(value); }

double XSToFloat(std::string_view text)
{
    const std::string_view s = Trim(text);
    if (EqualsIgnoringCase(s, "NaN")) return std::numeric_limits<double>::quiet_NaN();
    if (EqualsIgnoringCase(s, "INF")) return std::numeric_limits<double>::infinity();
    if (EqualsIgnoringCase(s, "-INF")) return -std::numeric_limits<double>::infinity();
    if (IsDecimalNumber(s)) {
        // s is not empty here, as IsDecimalNumber wants a digit. from_chars refuses a leading '+'.
        const std::string_view unsignedPart = s[0] == '+' ? s.substr(1) : s;
        double value = 0;
        const auto res = std::from_chars(unsignedPart.data(), unsignedPart.data() + unsignedPart.size(), value);
        // A value outside double's range, such as "1E999", fails here and ends in the ConvertError
        // below.
        if (res.ec == std::errc{} && res.ptr == unsignedPart.data() + unsignedPart.size()) return value;
    }
    throw ConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

std::int32_t XSToInt(std::string_view text)
{
    std::string_view s = Trim(text);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    std::int32_t value = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    // ptr must reach the end, or "12a" would read as 12; 2147483648 fails through ec, as it does
    // not fit.
    if (s.empty() || res.ec != std::errc{} || res.ptr != s.data() + s.size())
        throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

} // namespace soap
