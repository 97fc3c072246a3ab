// The settings file Quintaro.ini: the five typed fields of the window,
// remembered from one start to the next, the two passwords protected.
#pragma once

#include <string>

#include "core/settings/credentials.h"
#include "core/settings/ini_file.h"      // IniFileError
#include "core/secrets/password_key.h"  // PasswordKeyError
#include "core/settings/settings_location.h" // SettingsPath()

namespace quintaro {

// Missing file, section or key reads as empty; never creates the file. A
// stored password that cannot be unprotected loads as it stands.
Credentials LoadSavedFields(const std::string& path);
// Writes the five keys in order, section DadosSolicitacao, each to the file
// at once; throws IniFileError on the first write that fails (the keys
// before it stay written). An empty password is stored as an empty value.
// Throws PasswordKeyError, before anything is written, when a password
// cannot be protected. When path is in Quintaro's folder of the user's
// configuration (an installed copy's), that folder is made first (0700); one
// that cannot be made throws IniFileError before anything is written.
// Any other folder must be there already.
void SaveFields(const std::string& path, const Credentials& fields);

} // namespace quintaro
