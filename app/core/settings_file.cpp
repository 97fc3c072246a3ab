#include "app/core/settings_file.h"

#include "app/core/program_path.h"

namespace quintaro {

std::string SettingsPath() { return ProgramFolder() + "Quintaro.ini"; }

SavedFields LoadSavedFields(const std::string&) { return {}; }

void SaveFields(const std::string&, const SavedFields&) {}

} // namespace quintaro
