// The test buyers and test medicines a run may choose from, in the order the
// window offers them. The homologation service knows exactly these.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quintaro {

inline constexpr std::size_t kTestChoiceCount = 5;

// Each buyer's choice shows the CPF, masked; the run sends its digits.
inline constexpr std::array<std::string_view, kTestChoiceCount> kTestBuyerCpfs = {
    "555.555.553-93", "777.777.773-43", "888.888.882-92", "888.888.887-05", "999.999.994-84",
};

// Each medicine's choice shows its 13-digit barcode, then its description.
inline constexpr std::array<std::string_view, kTestChoiceCount> kTestMedicineCaptions = {
    "7899095201484 GLICEFOR 850 MG COM CT 03 BL X 10 ",
    "7899095201781 GLICAMIN 5 MG COM CT 02 BL X 15 ",
    "7898331960390 LABOPRIL 25MG COMP CX 3 BL X 10 ",
    "7896523206486 METFORMED 500 MG CT 2 BL X 15 ",
    "7899095200067 CAPOX 25 MG COMP. CT 02 BL X 15 ",
};

inline constexpr std::size_t kBarcodeLength = 13;

// The barcode at the start of a medicine's caption.
constexpr std::string_view BarcodeOf(std::string_view caption) { return caption.substr(0, kBarcodeLength); }

} // namespace quintaro
