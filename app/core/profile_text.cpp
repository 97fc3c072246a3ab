#include "app/core/profile_text.h"

#include "base/ascii_text.h"

#include <optional>

namespace quintaro {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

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
    if (SectionName(line)) return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

std::string_view Unquote(std::string_view value)
{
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
        if (startsChar && chars++ == max) return text.substr(0, i);
    }
    return text;
}

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

} // namespace

ProfileText::ProfileText(std::string_view content)
{
    if (content.substr(0, kBom.size()) == kBom) {
        bom_ = kBom;
        content.remove_prefix(kBom.size());
    }
    while (!content.empty()) {
        const std::size_t nl = content.find('\n');
        if (nl == std::string_view::npos) {
            lines_.emplace_back(content);
            break;
        }
        lines_.emplace_back(content.substr(0, nl));
        content.remove_prefix(nl + 1);
        finalNewline_ = content.empty();
    }
    crlf_ = !lines_.empty() && !lines_.front().empty() && lines_.front().back() == '\r';
}

std::size_t ProfileText::FindSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i]);
        if (name && SameName(*name, section)) return i;
    }
    return kNone;
}

// One past the section's last line: the next header, or the end of the file.
std::size_t ProfileText::SectionEnd(std::size_t header) const
{
    std::size_t i = header + 1;
    while (i < lines_.size() && !SectionName(lines_[i])) ++i;
    return i;
}

std::string ProfileText::NewLine(std::string line) const
{
    if (crlf_) line += '\r';
    return line;
}

std::string ProfileText::Value(std::string_view section, std::string_view key) const
{
    const std::size_t header = FindSection(section);
    if (header == kNone) return {};
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto entry = ParseEntry(lines_[i]);
        if (entry && SameName(entry->key, key))
            return std::string(CutToChars(Unquote(entry->value), kMaxValueChars));
    }
    return {};
}

void ProfileText::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::size_t header = FindSection(section);
    if (header == kNone) {
        std::string sectionLine = "[";
        sectionLine.append(section).append("]");
        lines_.push_back(NewLine(std::move(sectionLine)));
        lines_.push_back(NewLine(std::string(key) + "=" + std::string(value)));
        finalNewline_ = true;
        return;
    }

    const std::size_t end = SectionEnd(header);
    std::size_t lastFilled = header;
    for (std::size_t i = header + 1; i < end; ++i) {
        std::string& line = lines_[i];
        const auto entry = ParseEntry(line);
        if (entry && SameName(entry->key, key)) {
            // The key keeps its spelling and the line its end.
            const bool cr = !line.empty() && line.back() == '\r';
            line = std::string(entry->key) + "=" + std::string(value) + (cr ? "\r" : "");
            return;
        }
        if (!IsBlankLine(line)) lastFilled = i;
    }
    // After the section's last line of content, so the blank lines that set
    // it off from the next section stay below it.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1),
                  NewLine(std::string(key) + "=" + std::string(value)));
    if (lastFilled + 1 == lines_.size() - 1) finalNewline_ = true;
}

std::string ProfileText::Text() const
{
    std::string text = bom_;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i];
        if (i + 1 < lines_.size() || finalNewline_) text += '\n';
    }
    return text;
}

} // namespace quintaro
