#include "cli/interrupts.h"

#include <poll.h>

#include <cerrno>
#include <system_error>

namespace quintaro::cli {

std::optional<int> Interrupts::WaitForReadable(int fd) const
{
    pollfd waits[] = {{fd, POLLIN, 0}, {signals_.Descriptor(), POLLIN, 0}};
    while (true) {
        if (::poll(waits, std::size(waits), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (waits[1].revents & POLLIN) {
            if (const std::optional<int> signal = signals_.Take()) return signal;
            continue;
        }
        // Readable, at its end, or in error: whoever reads it finds out which.
        if (waits[0].revents != 0) return std::nullopt;
    }
}

} // namespace quintaro::cli
