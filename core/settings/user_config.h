// The user's configuration folder by the XDG base directory rules, and
// Quintaro's folder in it: the password key, and the settings of an installed
// copy, live there.
#pragma once

#include <optional>
#include <string>

namespace quintaro {

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config (the home
// folder from $HOME, else from the user database). Empty when this user
// account's home folder is not known.
std::string UserConfigHome();

// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state; empty
// when the home folder is not known.
std::string UserStateHome();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; empty
// when the home folder is not known.
std::string UserDataHome();

// UserConfigHome() + "/quintaro"; empty when that is unknown.
std::string QuintaroConfigFolder();

// A folder that could not be made, and why (an errno value).
struct FolderFailure {
    std::string folder;
    int error = 0;
};

// Makes folder and any missing parent, each 0700 as a user's configuration
// folders should be; folders already there are left as they are. The first
// that could not be made, if any.
std::optional<FolderFailure> MakePrivateFolders(const std::string& folder);

} // namespace quintaro
