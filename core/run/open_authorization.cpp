/*
 * Turns environments and moments into the fixed texts of records and back. Each pair shares one
 * source, EnvironmentName or kUtcFormat, so writing and reading stay in step.
 */
#include "core/run/open_authorization.h"

#include <ctime>

namespace quintaro {
namespace {

constexpr char kUtcFormat[] = "%Y-%m-%dT%H:%M:%SZ";

} // namespace

const char* EnvironmentName(Environment environment)
{
    switch (environment) {
    case Environment::Production: return "production";
    case Environment::Local: return "local";
    case Environment::Homologation: break;
    }
    return "homologation";
}

std::optional<Environment> EnvironmentNamed(std::string_view name)
{
    for (const Environment environment : {Environment::Homologation, Environment::Production, Environment::Local})
        if (name == EnvironmentName(environment)) return environment;
    return std::nullopt;
}

std::string UtcTimeText(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, kUtcFormat, &utc));
}

std::optional<std::chrono::system_clock::time_point> UtcTimeFrom(std::string_view text)
{
    const std::string copy(text);
    std::tm utc{};
    const char* end = strptime(copy.c_str(), kUtcFormat, &utc);
    // Text left over after the Z is refused as well as a mismatch.
    if (!end || *end != '\0') return std::nullopt;
    // timegm reads the fields as UTC; mktime would shift them by the local zone.
    return std::chrono::system_clock::from_time_t(timegm(&utc));
}

} // namespace quintaro
