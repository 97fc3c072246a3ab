// The check digits the contract judges CNPJ, CPF and barcodes by.
#include <gtest/gtest.h>

#include "standin/check_digits.h"

namespace {

using namespace standin;

TEST(CheckDigits, CnpjCpfAndBarcodes)
{
    const struct {
        bool (*valid)(std::string_view);
        const char* digits;
        bool expected;
    } cases[] = {
        {ValidCnpj, "12345678000195", true},
        {ValidCnpj, "11222333000181", true},
        {ValidCnpj, "00000000000191", true},  // a first check digit of 0 from a rest below 2
        {ValidCnpj, "12345678000196", false}, // last digit off
        {ValidCnpj, "12345678000185", false}, // first check digit off
        {ValidCnpj, "00000000000000", false}, // all one digit, though its sums check
        {ValidCnpj, "1234567800019", false},
        {ValidCnpj, "123456780001950", false},
        {ValidCnpj, "12.345.678/0001-95", false}, // digits only
        {ValidCnpj, "", false},
        {ValidCpf, "12345678909", true},
        {ValidCpf, "55555555393", true},
        {ValidCpf, "99999999484", true},
        {ValidCpf, "52998224725", true},
        {ValidCpf, "12345678900", false},
        {ValidCpf, "12345678919", false},
        {ValidCpf, "00000000000", false}, // likewise
        {ValidCpf, "1234567890", false},
        {ValidCpf, "1234567890a", false},
        {ValidEan13, "7899095201484", true},
        {ValidEan13, "7898331960390", true}, // a check digit of 0
        {ValidEan13, "7899095200067", true},
        {ValidEan13, "7899095201485", false},
        {ValidEan13, "789909520148", false},
        {ValidEan13, "78990952014840", false},
        {ValidEan13, "789909520148x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.valid(c.digits), c.expected) << c.digits;
}

TEST(CheckDigits, DigitsOfAMaskedNumber)
{
    EXPECT_EQ(DigitsOf("12.345.678/0001-95"), "12345678000195");
    EXPECT_EQ(DigitsOf("123.456.789-09"), "12345678909");
    EXPECT_EQ(DigitsOf("sem números"), "");
    EXPECT_TRUE(AllDigits("0"));
    EXPECT_FALSE(AllDigits(""));
    EXPECT_FALSE(AllDigits("1 2"));
}

} // namespace
