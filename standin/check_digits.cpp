#include "standin/check_digits.h"

#include <algorithm>
#include <cstddef>

namespace standin {
namespace {

int DigitAt(std::string_view digits, std::size_t i) { return digits[i] - '0'; }

bool AllSame(std::string_view digits)
{
    return std::all_of(digits.begin(), digits.end(), [&](char c) { return c == digits.front(); });
}

// The modulo-11 check digit of the first `count` digits, weighted from the
// right by 2, 3, ... up to maxWeight and round again.
int Modulo11Digit(std::string_view digits, std::size_t count, int maxWeight)
{
    int sum = 0;
    int weight = 2;
    for (std::size_t i = count; i-- > 0;) {
        sum += DigitAt(digits, i) * weight;
        weight = weight == maxWeight ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

bool Modulo11Valid(std::string_view digits, std::size_t length, int maxWeight)
{
    if (digits.size() != length || !AllDigits(digits) || AllSame(digits)) return false;
    return Modulo11Digit(digits, length - 2, maxWeight) == DigitAt(digits, length - 2) &&
           Modulo11Digit(digits, length - 1, maxWeight) == DigitAt(digits, length - 1);
}

} // namespace

std::string DigitsOf(std::string_view text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ValidCnpj(std::string_view digits) { return Modulo11Valid(digits, 14, 9); }

// A CPF's weights run from 2 up to 11 with no wrap: 11 digits never reach it.
bool ValidCpf(std::string_view digits) { return Modulo11Valid(digits, 11, 11); }

bool ValidEan13(std::string_view digits)
{
    if (digits.size() != 13 || !AllDigits(digits)) return false;
    int sum = 0;
    for (std::size_t i = 0; i < 12; ++i) sum += DigitAt(digits, i) * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10 == DigitAt(digits, 12);
}

} // namespace standin
