/*
 * Opens a report's file once, emptied or appended to as the mode says, and writes to that one
 * descriptor; a failure becomes an exception with the path and system message.
 */
#include "cli/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quintaro::cli {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path)
{
    // Reads errno, so it must be called straight after the failed system call.
    throw std::runtime_error("não foi possível " + what + " " + path + ": " + std::strerror(errno));
}

} // namespace

ReportFile::ReportFile(std::string path, Mode mode) : path_(std::move(path))
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Append ? O_APPEND : O_TRUNC);
    // The 0600 applies only to a file this call creates; an existing one keeps its permissions.
    fd_ = OwnedFd(::open(path_.c_str(), flags, 0600));
    if (!fd_.IsOpen()) Fail("abrir para escrita o arquivo", path_);
}

void ReportFile::Write(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd_.Get(), text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) Fail("escrever no arquivo", path_);
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace quintaro::cli
