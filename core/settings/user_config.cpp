/*
 * Resolves the user's base folders afresh on each call and creates folder chains. An absolute XDG
 * variable wins; otherwise a fixed suffix is added to the home folder. An unknown home stays an
 * empty string throughout, never becoming a root path such as "/.config".
 */
#include "core/settings/user_config.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace quintaro {
namespace {

constexpr std::size_t kPasswdBufferFallback = 16384;
constexpr mode_t kPrivateFolderMode = 0700;

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to suggest, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : kPasswdBufferFallback);
    passwd entry{};
    passwd* found = nullptr;
    // A missing entry also returns 0, with found left null. pw_dir points into buffer, so it must
    // be copied out before returning.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

} // namespace

std::string UserConfigHome()
{
    // Relative paths are invalid for XDG_CONFIG_HOME and are ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return config;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

std::string UserStateHome()
{
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return state;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/state";
}

std::string UserDataHome()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string QuintaroConfigFolder()
{
    const std::string base = UserConfigHome();
    return base.empty() ? std::string() : base + "/quintaro";
}

std::optional<FolderFailure> MakePrivateFolders(const std::string& folder)
{
    std::filesystem::path partial;
    // For "/home/ana/.config" this tries "/", "/home", "/home/ana", then the whole path, since
    // mkdir makes one level at a time. An empty folder has no parts and yields no failure.
    for (const auto& part : std::filesystem::path(folder)) {
        partial /= part;
        if (::mkdir(partial.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST)
            return FolderFailure{partial.string(), errno};
    }
    return std::nullopt;
}

} // namespace quintaro
