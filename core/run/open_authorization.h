// The sale a run leaves at the authorizer from an approved pre-authorization
// until an approved reversal: what the reversal needs to undo it, and what
// the operator must be told when a run stops in between.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quintaro {

// Where a run's sale is registered: the service's homologation or production
// host, or the stand-in the program started for the run, gone with it.
enum class Environment { Homologation, Production, Local };

struct OpenAuthorization {
    std::string authorization;  // NumAutorizacao
    std::string cnpj;           // the digits phase 1 sent
    std::string barcode;        // the medicine's, as phase 1 sent it
    Environment environment = Environment::Homologation;
    // When phase 1 was approved; none when the operator named the
    // authorization without its record.
    std::optional<std::chrono::system_clock::time_point> grantedAt;
    // The address the calls were sent to when one was given (--endpoint, or
    // the local stand-in's); empty: the service's own host.
    std::string address;

    friend bool operator==(const OpenAuthorization&, const OpenAuthorization&) = default;
};

// The environment as records and JSON reports name it: "homologation",
// "production" or "local"; and back, none for any other name.
const char* EnvironmentName(Environment environment);
std::optional<Environment> EnvironmentNamed(std::string_view name);

// A moment as records and JSON reports give it, in UTC to the second:
// "2026-12-15T15:30:00Z"; and back, none when the text is not one.
std::string UtcTimeText(std::chrono::system_clock::time_point when);
std::optional<std::chrono::system_clock::time_point> UtcTimeFrom(std::string_view text);

} // namespace quintaro
