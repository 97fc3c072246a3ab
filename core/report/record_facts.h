// The facts of a run's report for support, kept at the end of its record as
// fixed key: value lines, so that the report can be made again from the
// record alone (quintaro-cli relatorio) without reading its sentences; and
// what a reversal needs of the sale the run left open (quintaro-cli
// estornar --registro).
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

// The facts of the last block in a record that tells the whole run (not
// one of a sale alone); none when it holds no whole block (a record from
// before blocks were kept, or one cut short). recordPath is left for the
// caller, who knows where it read the record.
std::optional<SupportFacts> RecordFactsOf(std::string_view record);

// A block of the sale phase 1 opened, written the moment it is granted: a
// record cut short (a window closed mid-run) still names what to reverse.
std::string GrantedFactsBlock(const OpenAuthorization& open);
// A block of the authorization an approved reversal undid.
std::string ReversedFactsBlock(const std::string& authorization);

// What a record's blocks say of the sale its run opened; the last word
// counts, as a reversal sent later may have undone it.
struct AuthorizationFacts {
    std::optional<OpenAuthorization> open;  // none: nothing left open
    std::string reversed;                   // the last authorization reversed
    // False when a block names an open sale without all a reversal needs.
    bool whole = true;
};

// None when no whole block says anything of the sale (a record from before
// blocks did, or of a run that never had one).
std::optional<AuthorizationFacts> AuthorizationFactsOf(std::string_view record);

} // namespace quintaro
