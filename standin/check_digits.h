// The check digits of the numbers the contract takes: CNPJ and CPF (modulo
// 11, as the Receita Federal defines them) and EAN-13 barcodes (modulo 10).
// Hand-written: no Debian library knows Brazilian registry numbers.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// The digits of a text, every other character dropped ("12.345.678/0001-95"
// gives "12345678000195").
std::string DigitsOf(std::string_view text);
// True when every character is a digit and there is at least one.
bool AllDigits(std::string_view text);

// 14 digits, not all the same, with both check digits right.
bool ValidCnpj(std::string_view digits);
// 11 digits, not all the same, with both check digits right.
bool ValidCpf(std::string_view digits);
// 13 digits with the EAN-13 check digit right.
bool ValidEan13(std::string_view digits);

} // namespace standin
