// What the stand-in says of each call: one line to its owner, and with a
// record folder the whole exchange in a file of its own.
//
// The line's fields, separated by tabs, "-" for one that is empty:
//   time (ISO 8601, local, milliseconds)  operation  CNPJ  authorization  result  duration ("12 ms")
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "standin/served_call.h"

namespace standin {

// 2026-12-17T16:45:10.123-03:00
std::string LocalTimestamp(std::chrono::system_clock::time_point when);

std::string CallLine(const ServedCall& call);

class CallLog {
public:
    // Makes the record folder (0700) when missing; throws std::runtime_error
    // (a message for people) when it cannot.
    // onCall is told of each call as its line goes out, one call at a time.
    CallLog(std::function<void(std::string_view line)> onLine, std::optional<std::filesystem::path> exchangeFolder,
            std::function<void(const ServedCall& call)> onCall = {});

    bool Wanted() const { return onLine_ || onCall_ || exchangeFolder_.has_value(); }
    bool KeepsExchanges() const { return exchangeFolder_.has_value(); }

    // From several threads at once; the lines go out one at a time. A record
    // that cannot be written is said on its call's line.
    void Note(const ServedCall& call);

private:
    // The file's name: local time and this log's sequence number.
    void Record(const ServedCall& call, std::uint64_t sequence) const;

    std::function<void(std::string_view line)> onLine_;
    std::function<void(const ServedCall& call)> onCall_;
    std::optional<std::filesystem::path> exchangeFolder_;
    std::mutex lineMutex_;
    std::atomic<std::uint64_t> sequence_{0};
};

} // namespace standin
