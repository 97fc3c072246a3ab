/*
 * Locates Wine through PATH, answers which kinds of program it can run, and prepares the prefix
 * path and environment for a run. FindWine fills a WineInstallation that CanRun then judges
 * without touching the disk again. Wine's state is read afresh on each call, so an answer holds
 * only for the moment it was given.
 */
#include "core/run/wine.h"

#include "core/settings/user_config.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unistd.h>

extern char** environ;

namespace quintaro {
namespace {

namespace fs = std::filesystem;

bool IsProgram(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::string FindOnPath(std::string_view name)
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        // With no colon left, find gives npos and the minimum makes the last folder end at the end
        // of the text. The same guard on the next removal keeps it in range: "/usr/bin:/bin"
        // yields "/usr/bin", then "/bin", then nothing.
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::string_view folder = folders.substr(0, end);
        folders.remove_prefix(std::min(end + 1, folders.size()));
        if (folder.empty()) continue; // an empty entry would mean the working folder
        const fs::path candidate = fs::path(folder) / name;
        if (IsProgram(candidate)) return candidate.string();
    }
    return {};
}

// Variables that would steer Wine elsewhere than this prefix and setup.
constexpr std::array<std::string_view, 8> kReplaced{"WINEPREFIX=", "WINEDEBUG=", "WINEDLLOVERRIDES=", "WINEARCH=",
                                                    "WINELOADER=", "WINESERVER=", "DISPLAY=", "WAYLAND_DISPLAY="};

} // namespace

WineInstallation FindWine()
{
    WineInstallation wine;
    wine.launcher = FindOnPath("wine");
    if (wine.launcher.empty()) return wine;
    if (const fs::path server = fs::path(wine.launcher).parent_path() / "wineserver"; IsProgram(server))
        wine.server = server.string();
    std::error_code error;
    // The loaders are sought from where the launcher really lies, since the one on PATH may be a
    // symbolic link into another tree. The server above is sought beside the link itself. If the
    // path cannot be resolved, the unresolved one serves.
    fs::path real = fs::canonical(wine.launcher, error);
    if (error) real = wine.launcher;
    const fs::path loaders = real.parent_path().parent_path() / "lib" / "wine";
    wine.has64Bit = IsProgram(loaders / "wine64");
    wine.has32Bit = IsProgram(loaders / "wine");
    return wine;
}

bool CanRun(const WineInstallation& wine, ProgramKind kind)
{
    if (wine.launcher.empty()) return false;
    return kind == ProgramKind::Windows32 ? wine.has32Bit : wine.has64Bit;
}

std::string WinePrefixFolder()
{
    const std::string data = UserDataHome();
    return data.empty() ? std::string() : data + "/quintaro/wine";
}

bool IsWinePrefixReady(const std::string& prefix)
{
    std::error_code error;
    return fs::is_regular_file(fs::path(prefix) / "system.reg", error) &&
           fs::is_regular_file(fs::path(prefix) / ".update-timestamp", error);
}

std::vector<std::string> WineEnvironment(const std::string& prefix)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable = *entry;
        bool replaced = false;
        // The names carry their '=', so a longer name that merely begins alike is kept. Three of
        // the dropped variables are set anew below; the others stay unset.
        for (std::string_view name : kReplaced) replaced = replaced || variable.starts_with(name);
        if (!replaced) variables.emplace_back(variable);
    }
    variables.push_back("WINEPREFIX=" + prefix);
    variables.push_back("WINEDEBUG=-all");
    variables.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    return variables;
}

} // namespace quintaro
