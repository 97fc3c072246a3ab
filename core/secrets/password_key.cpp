/*
 * Keeps the password key in a file of its own, checked on every read and created when first
 * needed. Both public readers go through ReadKeyFile, which tells a missing file (no value) from
 * an unusable one (an exception). ReadPasswordKey turns either into no key, while
 * ReadOrMakePasswordKey makes a key only for a missing file and lets the exceptions through.
 */
#include "core/secrets/password_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/settings/durable_write.h"
#include "base/owned_fd.h"
#include "core/settings/user_config.h"

namespace quintaro {
namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// The folder and any missing parent, each made 0700.
void MakeFolders(const std::string& folder)
{
    if (const auto failure = MakePrivateFolders(folder))
        throw PasswordKeyError(KeyProblem::FolderNotMade, failure->folder,
                               "Unable to create the folder " + failure->folder + " for the password key: " +
                                   ErrnoText(failure->error));
}

// A read may return fewer bytes than asked or be interrupted by a signal, so it goes on until size
// bytes are in. End of file before that counts as failure.
bool ReadExactly(int fd, unsigned char* out, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, out, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The key in the file; none when there is no file. Throws when the file is
// there but cannot or must not be used.
std::optional<SecretKey> ReadKeyFile(const std::string& path)
{
    OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsOpen()) {
        if (errno == ENOENT) return std::nullopt;
        throw PasswordKeyError(KeyProblem::Unreadable, path, "Unable to read the password key " + path + ": " + ErrnoText(errno));
    }
    struct stat st {};
    // The checks are made on the open descriptor, not the path, so they hold for the very file the
    // key is read from.
    if (::fstat(fd.Get(), &st) != 0)
        throw PasswordKeyError(KeyProblem::Unreadable, path, "Unable to read the password key " + path + ": " + ErrnoText(errno));
    if (!S_ISREG(st.st_mode)) throw PasswordKeyError(KeyProblem::NotAFile, path, "The password key " + path + " is not a regular file");
    // Any permission bit for group or others refuses the file: 0640 leaves 040 and throws, while
    // 0600 and 0400 leave 0 and pass.
    if ((st.st_mode & 077) != 0)
        throw PasswordKeyError(KeyProblem::OpenToOthers, path, "The password key " + path + " is open to other users (mode " + ModeText(st.st_mode) +
                               "); allow its owner alone with chmod 600");

    SecretKey key;
    unsigned char extra = 0;
    // The last read must fail: a byte beyond the key means that the file grew after its size was
    // taken.
    if (st.st_size != static_cast<off_t>(SecretKey::kSize) || !ReadExactly(fd.Get(), key.Data(), SecretKey::kSize) ||
        ReadExactly(fd.Get(), &extra, 1))
        throw PasswordKeyError(KeyProblem::Damaged, path, "The password key " + path +
                               " is damaged; remove it to have a new one made (the saved passwords must then be typed again)");
    return key;
}

// Writes a fresh key to a private temporary file and links it under its
// name: the link fails when another process published its key first, and a
// reader never sees a half-written key.
SecretKey MakeKeyFile(const std::string& folder, const std::string& path)
{
    MakeFolders(folder);

    SecretKey key;
    randombytes_buf(key.Data(), SecretKey::kSize);

    // It reads errno when called, so call it straight after the failing step, before anything else
    // can change errno.
    const auto createError = [&path] {
        return PasswordKeyError(KeyProblem::NotMade, path, "Unable to create the password key " + path + ": " + ErrnoText(errno));
    };
    // The temporary file lies in the key's own folder because a hard link cannot cross file
    // systems.
    std::string pattern = folder + "/.password.key.XXXXXX";
    OwnedFd fd(::mkostemp(pattern.data(), O_CLOEXEC)); // O_CREAT | O_EXCL, mode 0600
    if (!fd.IsOpen()) throw createError();
    TempPath temp;
    temp.Set(pattern);
    const std::string_view bytes(reinterpret_cast<const char*>(key.Data()), SecretKey::kSize);
    // The bytes must be on disk before the link below gives them their final name; otherwise a
    // crash could leave that name on an incomplete key.
    if (::fchmod(fd.Get(), 0600) != 0 || !WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0 || !fd.Close())
        throw createError();

    // A rename would replace a key already there, and passwords stored under it could no longer be
    // opened. On EEXIST the key made here is dropped and the published one returned, after the
    // same checks as any other read.
    if (::link(temp.Path().c_str(), path.c_str()) != 0) {
        if (errno != EEXIST) throw createError();
        if (auto winner = ReadKeyFile(path)) return std::move(*winner);
        throw createError();
    }
    // The new name itself must survive a crash before the caller protects anything with this key.
    if (!SyncFolder(folder)) throw createError();
    return key;
}

} // namespace

std::string PasswordKeyFolder()
{
    std::string folder = QuintaroConfigFolder();
    if (folder.empty()) throw PasswordKeyError(KeyProblem::NoHome, {}, "The home folder of this user account is not known");
    return folder;
}

std::string PasswordKeyPath() { return PasswordKeyFolder() + "/password.key"; }

std::optional<SecretKey> ReadPasswordKey()
{
    try {
        return ReadKeyFile(PasswordKeyPath());
    } catch (const PasswordKeyError&) {
        return std::nullopt;
    }
}

SecretKey ReadOrMakePasswordKey()
{
    const std::string folder = PasswordKeyFolder();
    const std::string path = folder + "/password.key";
    // A damaged or exposed file throws here, so it is never silently replaced by a new key.
    if (auto key = ReadKeyFile(path)) return std::move(*key);
    return MakeKeyFile(folder, path);
}

} // namespace quintaro
