#include "core/settings/ini_file.h"

#include <filesystem>

#include "core/settings/atomic_file.h"
#include "core/settings/profile_text.h"

namespace quintaro {
namespace {

// What a new section and its key add besides the names and the value:
// "[", "]", "=", two line ends of up to two bytes, and the line end that the
// file's last line may lack.
constexpr std::size_t kNewSectionMarkup = 3 + 2 * 2 + 1;

// A line break would start lines of its own; a null cuts the value short
// for any reader in C.
bool BreaksTheLine(std::string_view text)
{
    constexpr std::string_view kBreaks("\r\n\0", 3);
    return text.find_first_of(kBreaks) != std::string_view::npos;
}

// Names are the program's own; a bad one is a fault in the caller.
void CheckName(std::string_view name, std::string_view forbidden)
{
    if (name.empty() || BreaksTheLine(name) || name.find_first_of(forbidden) != std::string_view::npos)
        throw std::invalid_argument("not a profile name: " + std::string(name));
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key) const
{
    std::string content;
    if (ReadWholeFile(path_, content) != FileRead::Read) return {};
    return ProfileText(std::move(content)).Value(section, key);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    CheckName(section, "]");
    CheckName(key, "=");
    if (BreaksTheLine(value)) ThrowWriteError();

    // An existing file that cannot be read is not replaced: its other
    // sections and keys would be lost. The room covers the longest change,
    // a new section with its key, so a huge file is changed where it lies.
    const std::size_t room = section.size() + key.size() + value.size() + kNewSectionMarkup;
    std::string content;
    if (ReadWholeFile(path_, content, room) == FileRead::Failed) ThrowWriteError();

    ProfileText text(std::move(content));
    text.SetValue(section, key, value);
    if (!ReplaceFileContents(path_, text.Text())) ThrowWriteError();
}

IniFileError WriteError(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    const std::string shown = ec ? path : full.string();
    return IniFileError("Unable to write to " + shown, shown);
}

void IniFile::ThrowWriteError() const { throw WriteError(path_); }

} // namespace quintaro
