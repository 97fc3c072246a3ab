/*
 * Reports each served call as one tab-separated line and, when a folder is set, writes the whole
 * exchange to a file of its own. Note drives both: it records first, without a lock, then builds
 * the line and runs the callbacks under lineMutex_. A record that fails with an exception only
 * adds a remark to the line. The atomic sequence_ gives each record of this log its own number,
 * even when several threads call Note together.
 */
#include "standin/call_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "base/owned_fd.h"

namespace standin {
namespace {

namespace fs = std::filesystem;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

// What the client sent can be anything: a field of the line keeps to one
// line and a bounded width.
std::string Field(std::string_view value)
{
    // Counted in bytes. The cut moves back over UTF-8 continuation bytes: if a two-byte character
    // sits at offsets 79 and 80, the field keeps the first 79 bytes.
    constexpr std::size_t kWidth = 80;
    if (value.empty()) return "-";
    if (value.size() > kWidth) {
        std::size_t cut = kWidth;
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
        value = value.substr(0, cut);
    }
    std::string field(value);
    // Tabs and line feeds become '?', as they would split the line's fields or the line itself.
    for (char& c : field)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return field;
}

std::tm LocalTime(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

int MillisecondsOf(std::chrono::system_clock::time_point when)
{
    return static_cast<int>(duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000);
}

std::string DurationText(std::chrono::steady_clock::duration duration)
{
    return std::to_string(duration_cast<milliseconds>(duration).count()) + " ms";
}

void WriteAll(int fd, std::string_view text)
{
    // write may take only part of the text, so what it took is dropped and the rest goes out in
    // the next round.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::system_error(errno, std::generic_category());
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

std::string LocalTimestamp(std::chrono::system_clock::time_point when)
{
    const std::tm local = LocalTime(when);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    // The sign is written on its own, so the parts come from the absolute value: -10800 s gives 3
    // and 0, "-03:00".
    const long offset = std::labs(local.tm_gmtoff);
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, MillisecondsOf(when), local.tm_gmtoff < 0 ? '-' : '+',
                  offset / 3600, offset % 3600 / 60);
    return text;
}

std::string CallLine(const ServedCall& call)
{
    const CallSummary& s = call.summary;
    return LocalTimestamp(call.received) + '\t' + Field(s.operation) + '\t' + Field(s.cnpj) + '\t' +
           Field(s.authorization) + '\t' + Field(s.result) + '\t' + DurationText(call.duration) + '\t' +
           Field(s.message);
}

CallLog::CallLog(std::function<void(std::string_view)> onLine, std::optional<fs::path> exchangeFolder,
                 std::function<void(const ServedCall&)> onCall)
    : onLine_(std::move(onLine)), onCall_(std::move(onCall)), exchangeFolder_(std::move(exchangeFolder))
{
    if (!exchangeFolder_) return;
    std::error_code ec;
    // True only when this call made the folder, which decides whether chmod runs.
    const bool created = fs::create_directories(*exchangeFolder_, ec);
    // The exchanges name pharmacies and sellers: a folder made for them is for
    // the user's eyes only. A folder that was there keeps its modes (it may be
    // the user's home); each record file is the user's alone anyway.
    if (ec || (created && ::chmod(exchangeFolder_->c_str(), 0700) != 0))
        throw std::runtime_error("não foi possível criar a pasta das trocas " + exchangeFolder_->string() + ": " +
                                 (ec ? ec.message() : std::strerror(errno)));
}

void CallLog::Note(const ServedCall& call)
{
    std::string failure;
    if (exchangeFolder_) {
        try {
            // The number is taken before the file is tried, so a failed record leaves a gap in the
            // sequence.
            Record(call, ++sequence_);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    // Comes after the recording, so exchanges are kept even with nobody listening.
    if (!onLine_ && !onCall_) return;
    std::string line = CallLine(call);
    if (!failure.empty()) line += "\t(troca não gravada: " + failure + ")";
    // Held while the callbacks run, so a callback must not call Note on this log: it would lock
    // the same mutex twice. Lines may go out in another order than the sequence numbers.
    const std::lock_guard lock(lineMutex_);
    if (onLine_) onLine_(line);
    if (onCall_) onCall_(call);
}

void CallLog::Record(const ServedCall& call, std::uint64_t sequence) const
{
    const std::tm local = LocalTime(call.received);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char name[96];
    // Time comes first in the name, so a listing sorts by it; the number keeps two calls of the
    // same millisecond apart.
    std::snprintf(name, sizeof name, "%s.%03d-%06llu.txt", stamp, MillisecondsOf(call.received),
                  static_cast<unsigned long long>(sequence));
    const fs::path path = *exchangeFolder_ / name;
    // A name another stand-in took in the same folder is not written over.
    quintaro::OwnedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.IsOpen()) throw std::runtime_error(path.string() + ": " + std::strerror(errno));

    std::string text = "Chamada de " + LocalTimestamp(call.received) + ", " + DurationText(call.duration) + "\n\n";
    text += "--- pedido (senhas mascaradas)\n";
    text += std::string(call.requestLine) + "\n";
    if (!call.soapAction.empty()) text += "SOAPAction: " + std::string(call.soapAction) + "\n";
    text += "\n";
    text += call.summary.recordedRequest.empty() ? "(o pedido não pôde ser lido)" : call.summary.recordedRequest;
    text += "\n\n--- resposta\n";
    if (call.answered) {
        text += call.replyHead;
        text += call.replyBody;
        text += "\n";
    } else {
        text += "(conexão fechada sem resposta)\n";
    }
    try {
        WriteAll(fd.Get(), text);
    } catch (const std::system_error& e) {
        throw std::runtime_error(path.string() + ": " + e.code().message());
    }
    // Closing can report a write error that write did not, so its result counts too.
    if (!fd.Close()) throw std::runtime_error(path.string() + ": " + std::strerror(errno));
}

} // namespace standin
