/*
 * Leaves plain texts alone and single-quotes the rest, the empty text included, since unquoted it
 * would vanish from the command line.
 */
#include "cli/shell_word.h"

#include <algorithm>

namespace quintaro::cli {

std::string ShellWord(std::string_view text)
{
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-.,/:@%+=").find(c) != std::string_view::npos;
    };
    if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) return std::string(text);
    std::string word = "'";
    // The text it's becomes 'it'\''s': close, escaped quote, reopen.
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

} // namespace quintaro::cli
