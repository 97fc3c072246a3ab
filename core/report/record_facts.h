// The facts of a run's report for support, kept at the end of its record as
// fixed key: value lines, so that the report can be made again from the
// record alone (quintaro-cli relatorio) without reading its sentences.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/report/support_report.h"

namespace quintaro {

// The block's first line; it ends with a line "end".
inline constexpr char kRecordFactsHeading[] = "Fatos do teste (uma chave por linha, para quintaro-cli relatorio):";

// The block, passwords not yet masked (the record masks what it writes).
std::string RecordFactsBlock(const SupportFacts& facts);

// The facts of the last block in a record; none when it holds no whole
// block (a record from before blocks were kept, or one cut short).
// recordPath is left for the caller, who knows where it read the record.
std::optional<SupportFacts> RecordFactsOf(std::string_view record);

} // namespace quintaro
