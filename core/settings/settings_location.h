// Where the settings file Quintaro.ini lives. A copy run from a folder the
// user can write, or one with its settings file beside it, is a portable
// copy: the file stays beside the program. An installed copy, in a folder the
// user cannot write, keeps it in $XDG_CONFIG_HOME/quintaro/, beside the
// password key.
#pragma once

#include <string>

namespace quintaro {

inline constexpr char kSettingsFileName[] = "Quintaro.ini";

// What the choice depends on, as found on the disk and in the environment.
struct SettingsSurroundings {
    std::string programFolder;        // with a trailing '/'
    bool programFolderWritable = false;
    bool settingsBesideProgram = false; // a Quintaro.ini is already there
    std::string userConfigHome;       // UserConfigHome(); empty when unknown
};

// The settings file's path for those surroundings. Beside the program when
// its folder is writable or the file is there, or when the user has no
// configuration folder either; else in the user's.
std::string ChooseSettingsPath(const SettingsSurroundings& surroundings);

// A folder the system's packages install programs into (/usr/..., /bin,
// /sbin): a program there is an installed copy, whoever runs it.
bool IsSystemProgramFolder(const std::string& programFolder);

// The settings file's path for a program in programFolder (with a trailing
// '/'), looking at that folder and the environment now.
std::string SettingsPathFor(const std::string& programFolder);

// SettingsPathFor(ProgramFolder()).
std::string SettingsPath();

// The folder of SettingsPath(), with a trailing '/'.
std::string SettingsFolder();

} // namespace quintaro
