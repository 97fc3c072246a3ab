/*
 * Finds and edits keys by scanning one string, with no index of sections kept. Lines are begin and
 * end offsets into it, walked the same way for reading and for changing, and the parsing helpers
 * return views that own nothing. Value and SetValue both stop at the first matching key of the
 * first matching section, so a later duplicate is neither read nor changed. An edit leaves earlier
 * offsets and views stale, so SetValue returns right after its one change.
 */
#include "core/settings/profile_text.h"

#include "base/ascii_text.h"

#include <optional>
#include <utility>

namespace quintaro {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A '\r' counts as blank, so trimming drops the one left before '\n' in "\r\n" files.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) { return text::Trim(s, IsBlank); }

// Windows folds case across the whole of Unicode; the names used here are
// ASCII, and other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) { return text::EqualsIgnoringCase(a, b); }

// "[name]" with anything after the first ']' ignored.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

// "key=value", split at the first '='. A header is no entry.
std::optional<Entry> ParseEntry(std::string_view line)
{
    // Tested first because a header may hold '=': "[a=b]" would otherwise parse as key "[a".
    if (SectionName(line)) return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

std::string_view Unquote(std::string_view value)
{
    // A lone quotation mark is its own front and back, so the size test keeps it as it stands.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The first max characters; a UTF-8 sequence is never split.
std::string_view CutToChars(std::string_view text, std::size_t max)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool startsChar = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // The byte that starts character max + 1 ends the cut: with max 2, "abc" is cut at i = 2,
        // giving "ab".
        if (startsChar && chars++ == max) return text.substr(0, i);
    }
    return text;
}

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

} // namespace

ProfileText::ProfileText(std::string content) : text_(std::move(content))
{
    if (std::string_view(text_).substr(0, kBom.size()) == kBom) body_ = kBom.size();
    const auto first = LineAt(body_);
    // The end > begin test keeps an empty first line from looking at a byte before it.
    crlf_ = first && first->end > first->begin && text_[first->end - 1] == '\r';
}

std::optional<ProfileText::Line> ProfileText::LineAt(std::size_t begin) const
{
    // A final '\n' starts no empty line: in "a\n" the next begin is 2, the text's size.
    if (begin >= text_.size()) return std::nullopt;
    const std::size_t nl = text_.find('\n', begin);
    return Line{begin, nl == std::string::npos ? text_.size() : nl};
}

std::string_view ProfileText::View(const Line& line) const
{
    return std::string_view(text_).substr(line.begin, line.end - line.begin);
}

std::optional<ProfileText::Line> ProfileText::FindSection(std::string_view section) const
{
    for (auto line = LineAt(body_); line; line = NextLine(*line)) {
        const auto name = SectionName(View(*line));
        if (name && SameName(*name, section)) return line;
    }
    return std::nullopt;
}

std::string ProfileText::NewLine(std::string_view key, std::string_view value, bool cr) const
{
    std::string line;
    line.reserve(key.size() + 1 + value.size() + 1);
    line.append(key).append("=").append(value);
    if (cr) line += '\r';
    return line;
}

void ProfileText::InsertLineAfter(std::size_t end, std::string_view line)
{
    if (end == text_.size()) {
        // A text with nothing after its byte order mark gets no '\n' first, which would leave a
        // blank line on top.
        if (text_.size() > body_ && text_.back() != '\n') text_ += '\n';
        text_.append(line).append("\n");
        return;
    }
    std::string added(line);
    added += '\n';
    text_.insert(end + 1, added);
}

std::string ProfileText::Value(std::string_view section, std::string_view key) const
{
    const auto header = FindSection(section);
    if (!header) return {};
    for (auto line = NextLine(*header); line; line = NextLine(*line)) {
        const std::string_view text = View(*line);
        // Keys past the next header belong to that one, even when it repeats this section's name.
        if (SectionName(text)) break;
        const auto entry = ParseEntry(text);
        if (entry && SameName(entry->key, key))
            return std::string(CutToChars(Unquote(entry->value), kMaxValueChars));
    }
    return {};
}

void ProfileText::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    const auto header = FindSection(section);
    if (!header) {
        std::string added;
        added.append("[").append(section).append("]");
        if (crlf_) added += '\r';
        added += '\n';
        added += NewLine(key, value, crlf_);
        InsertLineAfter(text_.size(), added);
        return;
    }

    // Starts at the header, so a section with no content gets its key directly below it.
    Line lastFilled = *header;
    for (auto line = NextLine(*header); line; line = NextLine(*line)) {
        const std::string_view text = View(*line);
        if (SectionName(text)) break;
        const auto entry = ParseEntry(text);
        if (entry && SameName(entry->key, key)) {
            // The key keeps its spelling and the line its end.
            const bool cr = !text.empty() && text.back() == '\r';
            // NewLine copies entry->key, a view into text_, before replace changes the bytes it
            // points at.
            text_.replace(line->begin, line->end - line->begin, NewLine(entry->key, value, cr));
            return;
        }
        if (!IsBlankLine(text)) lastFilled = *line;
    }
    // After the section's last line of content, so the blank lines that set
    // it off from the next section stay below it.
    InsertLineAfter(lastFilled.end, NewLine(key, value, crlf_));
}

} // namespace quintaro
