/*
 * Retries interrupted writes, flushes folders and unlinks a temporary name that is still set.
 */
#include "core/settings/durable_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/owned_fd.h"

namespace quintaro {

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A partial write leaves the rest for the next turn: 4 of 10 bytes taken leaves 6.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool SyncFolder(const std::string& folder)
{
    OwnedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen()) return false;
    return ::fsync(fd.Get()) == 0 || errno == EINVAL;
}

TempPath::~TempPath()
{
    // Empty when no name was set or Keep() cleared it.
    if (!path_.empty()) ::unlink(path_.c_str());
}

} // namespace quintaro
