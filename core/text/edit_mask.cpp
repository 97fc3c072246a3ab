#include "core/text/edit_mask.h"

namespace quintaro {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The characters of a UTF-8 text, each as the bytes of one code point. A
// stray continuation byte stands alone; it is no digit, so it only takes up
// a position, as any other character does.
std::vector<std::string_view> Characters(std::string_view text)
{
    std::vector<std::string_view> chars;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        chars.push_back(text.substr(i, n));
        i += n;
    }
    return chars;
}

} // namespace

EditMask::EditMask(std::string_view mask)
{
    std::size_t i = 0;
    for (; i < mask.size() && mask[i] != ';'; ++i) {
        char c = mask[i];
        if (c == '\\') {
            if (++i == mask.size()) throw std::invalid_argument("edit mask ends in an escape");
            c = mask[i];
            if (static_cast<unsigned char>(c) >= 0x80) throw std::invalid_argument("edit mask literal is not ASCII");
            // A text could not tell such a literal from an untyped or a typed position.
            if (c == ' ' || IsDigit(c)) throw std::invalid_argument("edit mask literal is a space or a digit");
            slots_.push_back({true, c});
        } else if (c == '0') {
            slots_.push_back({false, ' '});
        } else {
            throw std::invalid_argument(std::string("unsupported edit mask character '") + c + "'");
        }
    }
    // ";1" keeps the literals in the text, the only form this model has.
    if (i < mask.size()) {
        ++i;
        if (i < mask.size() && mask[i] != ';') {
            if (mask[i] != '1') throw std::invalid_argument("edit mask must keep its literals");
            ++i;
        }
    }
    blank_ = '_';
    if (i < mask.size() && mask[i] == ';' && i + 1 < mask.size()) blank_ = mask[i + 1];
    beforeEdit_ = slots_;
}

std::string EditMask::Text() const
{
    std::string text;
    for (const Slot& s : slots_) text += s.ch;
    return text;
}

std::string EditMask::DisplayText() const
{
    std::string text;
    for (const Slot& s : slots_) text += (!s.literal && s.ch == ' ') ? blank_ : s.ch;
    return text;
}

void EditMask::SetText(std::string_view text)
{
    const std::vector<std::string_view> chars = Characters(text);
    std::size_t next = 0; // the first character not yet placed

    // Each run of digit positions takes the characters up to the literal that
    // closes it; a literal the text lacks gives the run as many characters as
    // it has positions. Characters beyond a run's positions are dropped.
    std::size_t pos = 0;
    while (pos <= slots_.size()) {
        std::size_t end = pos;
        while (end < slots_.size() && !slots_[end].literal) ++end;

        std::size_t take = chars.size() - next; // the last run: the rest
        std::size_t resume = chars.size();
        if (end < slots_.size()) {
            const std::string_view literal(&slots_[end].ch, 1);
            std::size_t found = next;
            while (found < chars.size() && chars[found] != literal) ++found;
            if (found < chars.size()) {
                take = found - next;
                resume = found + 1;
            } else {
                take = std::min(end - pos, chars.size() - next);
                resume = next + take;
            }
        }
        for (std::size_t i = pos; i < end; ++i) {
            const std::size_t k = next + (i - pos);
            const bool given = i - pos < take && chars[k].size() == 1 && IsDigit(chars[k][0]);
            slots_[i].ch = given ? chars[k][0] : ' ';
        }
        next = resume;
        pos = end + 1; // past the literal
    }
    beforeEdit_ = slots_;
    modified_ = false;
}

std::optional<std::size_t> EditMask::NextDigitPosition(std::size_t from) const
{
    for (std::size_t pos = from; pos < slots_.size(); ++pos)
        if (!slots_[pos].literal) return pos;
    return std::nullopt;
}

void EditMask::Put(std::size_t pos, char ch)
{
    if (slots_[pos].ch == ch) return;
    slots_[pos].ch = ch;
    modified_ = true;
}

std::optional<std::size_t> EditMask::Type(std::size_t caret, char c)
{
    if (!IsDigit(c)) return std::nullopt;
    const std::optional<std::size_t> pos = NextDigitPosition(caret);
    if (!pos) return std::nullopt;
    Put(*pos, c);
    // Past a literal that follows, so the next digit lands after it.
    std::size_t after = *pos + 1;
    while (after < slots_.size() && slots_[after].literal) ++after;
    return after;
}

std::size_t EditMask::Erase(std::size_t from, std::size_t to)
{
    for (std::size_t pos = from; pos < to && pos < slots_.size(); ++pos)
        if (!slots_[pos].literal) Put(pos, ' ');
    return from;
}

std::size_t EditMask::Backspace(std::size_t caret)
{
    for (std::size_t pos = std::min(caret, slots_.size()); pos > 0; --pos) {
        if (!slots_[pos - 1].literal) {
            Put(pos - 1, ' ');
            return pos - 1;
        }
    }
    return caret;
}

std::size_t EditMask::Delete(std::size_t caret)
{
    if (const std::optional<std::size_t> pos = NextDigitPosition(caret)) Put(*pos, ' ');
    return caret;
}

bool EditMask::IsBlank() const
{
    for (const Slot& s : slots_)
        if (!s.literal && s.ch != ' ') return false;
    return true;
}

std::optional<std::size_t> EditMask::FirstMissing() const
{
    for (std::size_t pos = 0; pos < slots_.size(); ++pos)
        if (!slots_[pos].literal && slots_[pos].ch == ' ') return pos;
    return std::nullopt;
}

std::optional<std::size_t> EditMask::RefusesExit() const
{
    // As the Windows toolkit does: a field nobody typed into is not checked,
    // and a field emptied again is as good as untouched.
    if (!modified_ || IsBlank()) return std::nullopt;
    return FirstMissing();
}

void EditMask::BeginEdit()
{
    beforeEdit_ = slots_;
    modified_ = false;
}

bool EditMask::Abandon()
{
    if (!modified_) return false;
    slots_ = beforeEdit_;
    modified_ = false;
    return true;
}

} // namespace quintaro
