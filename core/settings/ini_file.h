// A profile (INI) file on disk, used as the Windows profile functions use
// one: every read looks at the file as it is now, every write goes to
// the file at once. Text is UTF-8.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quintaro {

// A write to a profile file failed: "Unable to write to <full path>".
class IniFileError : public std::runtime_error {
public:
    explicit IniFileError(const std::string& message, std::string path = {})
        : std::runtime_error(message), path_(std::move(path)) {}

    // The file's full path.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The exception a failed write to the file at path throws.
IniFileError WriteError(const std::string& path);

class IniFile {
public:
    explicit IniFile(std::string path);

    // The value by the profile rules (see ProfileText::Value). A missing or
    // unreadable file reads as empty; reading never creates the file.
    std::string ReadString(std::string_view section, std::string_view key) const;

    // Sets one key and replaces the file atomically, creating it and the
    // section when missing. Throws IniFileError when the file cannot be
    // written, or when the value holds a line break or a null character (it
    // would not read back as written, and would add lines of its own); the
    // file is then as it was.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

private:
    [[noreturn]] void ThrowWriteError() const;

    std::string path_;
};

} // namespace quintaro
