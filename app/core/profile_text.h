// The text of a profile (INI) file, read and changed by the rules of the
// Windows profile functions: "[section]" header lines and "key=value" lines,
// names compared without regard to case. Changing a value touches only that
// key's line; every other line, comments and blank lines included, stays as
// it was, byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quintaro {

class ProfileText {
public:
    // A value is read into a buffer of 2048 characters that also holds the
    // terminating null, so at most 2047 characters come back.
    static constexpr std::size_t kMaxValueChars = 2047;

    explicit ProfileText(std::string_view content);

    // The value of the first matching key in the first matching section:
    // blanks at either end dropped, then a pair of matching quotation marks
    // (double or single) enclosing the whole value removed, then cut at
    // kMaxValueChars characters. Empty when the section or key is missing.
    std::string Value(std::string_view section, std::string_view key) const;

    // Replaces the key's line in place, or adds "key=value" after the last
    // non-blank line of the section, or adds the section at the end. The
    // value must hold no line break (the caller checks).
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

    // The whole file again, in the line ends it came with ("\n" when new).
    std::string Text() const;

private:
    std::size_t FindSection(std::string_view section) const;
    std::size_t SectionEnd(std::size_t header) const;
    std::string NewLine(std::string line) const;

    std::string bom_;                // a UTF-8 byte order mark, kept as found
    std::vector<std::string> lines_; // without "\n"; a '\r' stays on its line
    bool finalNewline_ = false;
    bool crlf_ = false;
};

} // namespace quintaro
