// The sale a run leaves at the authorizer from an approved pre-authorization
// until an approved reversal: what the reversal needs to undo it, and what
// the operator must be told when a run stops in between.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quintaro {

struct OpenAuthorization {
    std::string authorization;  // NumAutorizacao
    std::string cnpj;           // the digits phase 1 sent
    std::string barcode;        // the medicine's, as phase 1 sent it
    bool production = false;    // the production host; homologation otherwise
    // When phase 1 was approved; none when the operator named the
    // authorization without its record.
    std::optional<std::chrono::system_clock::time_point> grantedAt;

    friend bool operator==(const OpenAuthorization&, const OpenAuthorization&) = default;
};

// The environment as records and JSON reports name it: "homologation" or
// "production"; and back, none for any other name.
const char* EnvironmentName(bool production);
std::optional<bool> ProductionNamed(std::string_view name);

// A moment as records and JSON reports give it, in UTC to the second:
// "2026-12-15T15:30:00Z"; and back, none when the text is not one.
std::string UtcTimeText(std::chrono::system_clock::time_point when);
std::optional<std::chrono::system_clock::time_point> UtcTimeFrom(std::string_view text);

} // namespace quintaro
