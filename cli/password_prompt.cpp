#include "cli/password_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "base/owned_fd.h"
#include "core/secrets/wipe.h"
#include "cli/options.h"

namespace quintaro::cli {
namespace {

constexpr char kTerminal[] = "/dev/tty";

// Echo off for the life of the scope; the settings as they were come back
// at its end, however it ends.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd)
    {
        if (::tcgetattr(fd_, &saved_) != 0) return;
        termios quiet = saved_;
        // The line is still edited by the terminal and Enter still moves
        // to the next line; only the typed characters are not shown.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    bool Active() const { return active_; }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

void WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a terminal that takes no prompt still gets asked
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// One line from the terminal, echoed or not.
std::optional<std::string> AskLine(std::string_view prompt, const Interrupts& interrupts, bool echo)
{
    const OwnedFd terminal(::open(kTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!terminal.IsOpen() || !::isatty(terminal.Get())) return std::nullopt;
    std::optional<EchoOff> echoOff;
    if (!echo) {
        echoOff.emplace(terminal.Get());
        // A terminal whose echo cannot be turned off would show the password.
        if (!echoOff->Active()) return std::nullopt;
    }
    WriteAll(terminal.Get(), prompt);

    // Room for the whole line from the start: growing would leave a copy
    // of what was typed so far behind.
    std::string password;
    password.reserve(kMaxTypedPassword + 1);
    ScopedWipe wipe{&password};
    while (true) {
        if (const std::optional<int> signal = interrupts.WaitForReadable(terminal.Get())) {
            WriteAll(terminal.Get(), "\n");
            throw InterruptedError(*signal);
        }
        char c = 0;
        const ssize_t n = ::read(terminal.Get(), &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) throw std::system_error(errno, std::generic_category(), kTerminal);
        if (n == 0) {  // end of input ends the line too
            WriteAll(terminal.Get(), "\n");
            break;
        }
        if (c == '\n') break;
        if (password.size() == kMaxTypedPassword)
            throw UsageError((echo ? "a resposta digitada passa de " : "a senha digitada passa de ") +
                         std::to_string(kMaxTypedPassword) + " bytes");
        password += c;
    }
    // Moved out, the buffer goes with it; the wipe then finds nothing left.
    std::string typed = std::move(password);
    return typed;
}

} // namespace

std::optional<std::string> AskPassword(std::string_view prompt, const Interrupts& interrupts)
{
    return AskLine(prompt, interrupts, false);
}

std::optional<std::string> AskAnswer(std::string_view prompt, const Interrupts& interrupts)
{
    return AskLine(prompt, interrupts, true);
}

} // namespace quintaro::cli
