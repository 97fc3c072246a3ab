// EditMask: the text model of a masked edit field, without any widget.
//
// A mask such as "000\.000\.000\-00;1;_" has three parts separated by ';':
// the positions ("0" takes one required digit, a backslash makes the next
// character a literal), "1" to keep the literals in the text, and the
// character shown for a position not yet typed. The text always has the
// mask's full length: literals at their places, typed digits at theirs and a
// space at every position not typed.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quintaro {

// Raised when a masked field is left with a required digit missing.
class EditMaskError : public std::runtime_error {
public:
    static constexpr const char* kMessage = "Invalid input value.  Use escape key to abandon changes";
    // What the operator reads first, above the fixed message.
    static constexpr const char* kSentence =
        "O campo ficou com dígitos faltando: complete-o, ou tecle Esc para voltar ao que ele tinha antes.";
    EditMaskError() : std::runtime_error(kMessage) {}
};

class EditMask {
public:
    // An empty mask: a field of no positions.
    EditMask() = default;
    // Throws std::invalid_argument for a mask this model does not support:
    // only "0" positions and escaped ASCII literals other than a space or a
    // digit, literals kept (";1").
    explicit EditMask(std::string_view mask);

    std::size_t Length() const { return slots_.size(); }
    bool IsLiteral(std::size_t pos) const { return slots_.at(pos).literal; }

    // Untyped positions as spaces: the field's text.
    std::string Text() const;
    // Untyped positions as the mask's blank character: what the field shows.
    std::string DisplayText() const;

    // Places the characters of a UTF-8 text segment by segment, aligned on
    // the literals; anything that is not a digit leaves its position untyped.
    // The result counts as unedited and becomes the text Escape returns to.
    void SetText(std::string_view text);

    // Editing as the keyboard does it; each returns the caret afterwards.
    // Type puts one digit at the caret (or the next digit position past a
    // literal); nothing when c is no ASCII digit or no position is left.
    std::optional<std::size_t> Type(std::size_t caret, char c);
    // Clears the digit positions in [from, to).
    std::size_t Erase(std::size_t from, std::size_t to);
    // Clears the digit position before the caret.
    std::size_t Backspace(std::size_t caret);
    // Clears the digit position at or after the caret.
    std::size_t Delete(std::size_t caret);

    // Whether the text was changed by editing since it was last set, entered
    // or abandoned.
    bool Modified() const { return modified_; }
    // Nothing typed at any position.
    bool IsBlank() const;
    // The first required position not typed, if any.
    std::optional<std::size_t> FirstMissing() const;

    // Where the caret must go when the field may not be left: it was edited
    // and holds some digits but not all. A blank field may always be left.
    std::optional<std::size_t> RefusesExit() const;

    // The field receives the focus: its text now is what Escape returns to.
    void BeginEdit();
    // Escape: back to the text from before editing. False if nothing changed.
    bool Abandon();

private:
    struct Slot {
        bool literal = false;
        char ch = ' ';  // the literal, a typed digit, or ' ' when untyped
    };

    std::optional<std::size_t> NextDigitPosition(std::size_t from) const;
    void Put(std::size_t pos, char ch);

    std::vector<Slot> slots_;
    char blank_ = ' ';
    std::vector<Slot> beforeEdit_;
    bool modified_ = false;
};

} // namespace quintaro
