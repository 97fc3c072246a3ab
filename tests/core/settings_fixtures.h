// Surroundings for the settings file tests: real files, a private key folder,
// and ways to make a folder refuse writes that hold even for root.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/scoped_env.h"

namespace settingstest {

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline unsigned ModeOf(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

// Sets or unsets an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (previous_) setenv(name_.c_str(), previous_->c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Points XDG_CONFIG_HOME at a scratch folder, so no test touches the real key.
class ScopedKeyFolder {
public:
    ScopedKeyFolder() : variable_("XDG_CONFIG_HOME", config_.path().c_str()) {}
    const std::filesystem::path& Config() const { return config_.path(); }
    std::filesystem::path KeyFile() const { return config_.path() / "quintaro" / "password.key"; }

private:
    testsupport::TempDir config_;
    ScopedVariable variable_;
};

// Makes a file or folder refuse changes. Root ignores permission bits, so for
// root the immutable attribute does it; others lose the write bits.
// Active() is false where neither works (then the test is skipped).
class ScopedUnwritable {
public:
    explicit ScopedUnwritable(std::filesystem::path path) : path_(std::move(path))
    {
        if (::geteuid() != 0) {
            mode_ = ModeOf(path_);
            active_ = ::chmod(path_.c_str(), mode_ & ~0222u) == 0;
            return;
        }
        active_ = SetImmutable(true);
    }
    ~ScopedUnwritable()
    {
        if (!active_) return;
        if (::geteuid() != 0) ::chmod(path_.c_str(), mode_);
        else SetImmutable(false);
    }
    ScopedUnwritable(const ScopedUnwritable&) = delete;
    ScopedUnwritable& operator=(const ScopedUnwritable&) = delete;

    bool Active() const { return active_; }

private:
    bool SetImmutable(bool on) const
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path path_;
    unsigned mode_ = 0;
    bool active_ = false;
};

// A full disk, as seen by the writer: files may not grow past bytes. Works
// for root too. SIGXFSZ is ignored meanwhile so the write fails with EFBIG
// instead of ending the process.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// The names in a folder, to see that no temporary file was left behind.
inline std::size_t EntriesIn(const std::filesystem::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

} // namespace settingstest
