#include "app/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "app/core/durable_write.h"
#include "app/core/owned_fd.h"

namespace quintaro {
namespace {

// A new file ".<name>.XXXXXX" beside target. The mode is applied with the
// umask, as for any new file.
OwnedFd CreateTempBeside(const std::filesystem::path& target, TempPath& name)
{
    std::random_device seed;
    std::mt19937 random(seed());
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);

    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, ' ');
        for (char& c : suffix) c = kLetters[pick(random)];
        std::filesystem::path candidate = target;
        std::string hidden = ".";
        hidden.append(target.filename().string()).append(".").append(suffix);
        candidate.replace_filename(hidden);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            name.Set(candidate.string());
            return OwnedFd(fd);
        }
        if (errno != EEXIST) break;
    }
    return OwnedFd();
}

} // namespace

FileRead ReadWholeFile(const std::string& path, std::string& content)
{
    content.clear();
    OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsOpen()) return errno == ENOENT ? FileRead::Missing : FileRead::Failed;

    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n == 0) return FileRead::Read;
        if (n < 0) {
            if (errno == EINTR) continue;
            content.clear();
            return FileRead::Failed;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

bool ReplaceFileContents(const std::string& path, std::string_view content)
{
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return false;
    // Renaming needs only the folder's permission; a read-only file must
    // still refuse the write, as opening it for writing would.
    if (exists && (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0))
        return false;

    TempPath temp;
    OwnedFd fd = CreateTempBeside(target, temp);
    if (!fd.IsOpen()) return false;
    if (exists) {
        if (::fchmod(fd.Get(), old.st_mode & 07777) != 0) return false;
        // Keeps the file its owner's when root saves it. Anyone else may not
        // give a file away; then the file is simply theirs, as a new one is.
        [[maybe_unused]] const int given = ::fchown(fd.Get(), old.st_uid, old.st_gid);
    }
    if (!WriteAll(fd.Get(), content) || ::fsync(fd.Get()) != 0 || !fd.Close()) return false;
    if (::rename(temp.Path().c_str(), path.c_str()) != 0) return false;
    temp.Keep();
    return SyncFolder(folder.string());
}

} // namespace quintaro
