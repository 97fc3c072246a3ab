// The text of a profile (INI) file, read and changed by the rules of the
// Windows profile functions: "[section]" header lines and "key=value" lines,
// names compared without regard to case. Changing a value touches only that
// key's line; every other line, comments and blank lines included, stays as
// it was, byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quintaro {

// The text is held once, as read, and changed in place: a file of any size
// costs its own size and little more, however many lines it has.
class ProfileText {
public:
    // A value is read into a buffer of 2048 characters that also holds the
    // terminating null, so at most 2047 characters come back.
    static constexpr std::size_t kMaxValueChars = 2047;

    explicit ProfileText(std::string content);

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
    const std::string& Text() const { return text_; }

private:
    // A line of text_: from begin up to end, which is its '\n' or the end of
    // the text.
    struct Line {
        std::size_t begin;
        std::size_t end;
    };

    std::optional<Line> LineAt(std::size_t begin) const;
    std::optional<Line> NextLine(const Line& line) const { return LineAt(line.end + 1); }
    std::string_view View(const Line& line) const;
    std::optional<Line> FindSection(std::string_view section) const;
    // Adds a line after the one that ends at end, ending the text's last
    // line first when it had no line break.
    void InsertLineAfter(std::size_t end, std::string_view line);
    std::string NewLine(std::string_view key, std::string_view value, bool cr) const;

    std::string text_;     // the file's bytes, a byte order mark included
    std::size_t body_ = 0; // where the lines start, after any byte order mark
    bool crlf_ = false;    // the first line ends in "\r\n": new lines do too
};

} // namespace quintaro
