#include "core/settings/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <random>

#include "core/settings/durable_write.h"
#include "base/owned_fd.h"

namespace quintaro {
namespace {

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixSize = 6;

// A temporary file of ours is ".<name>.XXXXXX" beside the file it replaces,
// and is locked (flock) for as long as its writer has it open. A writer that
// dies mid-write leaves it behind unlocked: the next write beside it removes
// it, so such files cannot pile up in the program's folder over the years.

bool IsTempNameOf(std::string_view entry, std::string_view name)
{
    if (entry.size() != name.size() + 2 + kSuffixSize || entry.front() != '.' ||
        entry.substr(1, name.size()) != name || entry[name.size() + 1] != '.')
        return false;
    const std::string_view letters(kLetters, sizeof kLetters - 1);
    return entry.substr(name.size() + 2).find_first_not_of(letters) == std::string_view::npos;
}

// Removes the temporary files beside target that no live writer holds.
// Best effort: whatever cannot be checked or removed stays.
void RemoveStaleTemps(const std::filesystem::path& folder, const std::string& name)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    const int at = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsTempNameOf(entry->d_name, name)) continue;
        OwnedFd fd(::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!fd.IsOpen() || ::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue; // a live writer's
        // Its writer may have published it, and released the lock, since the
        // name was listed: then the name is gone or is another file's.
        struct stat named {};
        if (::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
            named.st_ino != opened.st_ino)
            continue;
        ::unlinkat(at, entry->d_name, 0);
    }
}

bool Lock(int fd)
{
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

// A new temporary file beside target, locked. The mode is applied with the
// umask, as for any new file.
OwnedFd CreateTempBeside(const std::filesystem::path& target, TempPath& name)
{
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);

    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(kSuffixSize, ' ');
        for (char& c : suffix) c = kLetters[pick(random)];
        std::filesystem::path candidate = target;
        std::string hidden = ".";
        hidden.append(target.filename().string()).append(".").append(suffix);
        candidate.replace_filename(hidden);
        OwnedFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!fd.IsOpen()) {
            if (errno != EEXIST) break;
            continue;
        }
        // Until it is locked the file looks stale, and another writer may
        // remove it; then it has no name left, and another one is tried. On
        // a file system without locks it stays unlocked, and no writer can
        // lock it to remove it either.
        struct stat st {};
        if (Lock(fd.Get()) && ::fstat(fd.Get(), &st) == 0 && st.st_nlink == 0) continue;
        name.Set(candidate.string());
        return fd;
    }
    return OwnedFd();
}

// Closes a second descriptor of the file: the file system flushes it and
// reports any failed write that only close reports, while fd, and with it
// the lock, stays open.
bool FlushByClose(int fd)
{
    OwnedFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    return copy.IsOpen() && copy.Close();
}

} // namespace

FileRead ReadWholeFile(const std::string& path, std::string& content, std::size_t room)
{
    content.clear();
    OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsOpen()) return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    // Room for the whole file at once: growing by doubling would hold up to
    // three times its size while the old bytes move.
    struct stat st {};
    const bool sized = ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
    content.reserve((sized ? static_cast<std::size_t>(st.st_size) : 0) + room);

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

    RemoveStaleTemps(folder, target.filename().string());

    // The descriptor outlives the name, so a temporary file that failed is
    // removed while still locked.
    OwnedFd fd;
    TempPath temp;
    fd = CreateTempBeside(target, temp);
    if (!fd.IsOpen()) return false;
    if (exists) {
        if (::fchmod(fd.Get(), old.st_mode & 07777) != 0) return false;
        // Keeps the file its owner's when root saves it. Anyone else may not
        // give a file away; then the file is simply theirs, as a new one is.
        [[maybe_unused]] const int given = ::fchown(fd.Get(), old.st_uid, old.st_gid);
    }
    if (!WriteAll(fd.Get(), content) || ::fsync(fd.Get()) != 0 || !FlushByClose(fd.Get())) return false;
    if (::rename(temp.Path().c_str(), path.c_str()) != 0) return false;
    temp.Keep();
    return SyncFolder(folder.string());
}

} // namespace quintaro
