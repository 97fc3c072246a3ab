#include "core/settings/settings_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/settings/program_path.h"
#include "core/settings/user_config.h"

namespace quintaro {

std::string ChooseSettingsPath(const SettingsSurroundings& surroundings)
{
    // A settings file beside the program is read wherever it is, so a
    // portable copy's file goes on being used even from a read-only medium.
    if (surroundings.programFolderWritable || surroundings.settingsBesideProgram ||
        surroundings.userConfigHome.empty())
        return surroundings.programFolder + kSettingsFileName;
    return surroundings.userConfigHome + "/quintaro/" + kSettingsFileName;
}

bool IsSystemProgramFolder(const std::string& programFolder)
{
    for (const char* system : {"/usr/", "/bin/", "/sbin/"})
        if (programFolder.starts_with(system)) return true;
    return false;
}

std::string SettingsPathFor(const std::string& programFolder)
{
    const std::string beside = programFolder + kSettingsFileName;
    struct stat st {};
    // Making a file in a folder takes both write and search permission, as
    // for the user the program runs as (the same test the save makes).
    return ChooseSettingsPath({
        .programFolder = programFolder,
        // Root can write /usr/bin, yet a program installed there is no
        // portable copy: its settings belong to the user, not beside it.
        .programFolderWritable = !IsSystemProgramFolder(programFolder) &&
                                 ::faccessat(AT_FDCWD, programFolder.c_str(), W_OK | X_OK, AT_EACCESS) == 0,
        .settingsBesideProgram = ::lstat(beside.c_str(), &st) == 0,
        .userConfigHome = UserConfigHome(),
    });
}

std::string SettingsPath() { return SettingsPathFor(ProgramFolder()); }

std::string SettingsFolder()
{
    std::string folder = std::filesystem::path(SettingsPath()).parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace quintaro
