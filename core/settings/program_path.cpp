/*
 * Reads the running executable's path from /proc and cuts the folder and the title out of it.
 */
#include "core/settings/program_path.h"

#include <filesystem>

namespace quintaro {
namespace {

std::filesystem::path ProgramFile()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : exe;
}

} // namespace

std::string ProgramFolder()
{
    std::string folder = ProgramFile().parent_path().string();
    // When the link cannot be read, the folder comes out as "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string ApplicationTitle() { return ProgramFile().stem().string(); }

} // namespace quintaro
