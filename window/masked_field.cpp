#include "window/masked_field.h"

#include <algorithm>

#include <QFocusEvent>
#include <QKeyEvent>

namespace quintaro {
namespace {

constexpr QChar kBlank = u'_';

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Qt's digit positions also take any Unicode number and, being optional (so
// that an untyped position inside a loaded text stays one), the blank
// character; the field's digits are ASCII.
bool TypesOtherThanDigits(const QString& typed)
{
    for (const QChar c : typed)
        if (c.isPrint() && !IsAsciiDigit(c)) return true;
    return false;
}

} // namespace

MaskedField::MaskedField(QWidget* parent) : QLineEdit(parent)
{
    // A paste or a drop gets past the keys' filter, and Qt's mask takes any
    // Unicode digit: such a character takes up its position untyped.
    connect(this, &QLineEdit::textEdited, this, [this] {
        const QString shown = displayText();
        if (!std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.isDigit() && !IsAsciiDigit(c); }))
            return;
        const int caret = cursorPosition();
        SetText(shown.toStdString());
        setCursorPosition(caret);
        setModified(true);
    });
}

void MaskedField::SetLayout(std::string_view layout)
{
    setInputMask(QString::fromLatin1(layout.data(), static_cast<qsizetype>(layout.size())) + u';' + kBlank);
}

std::string MaskedField::Text() const
{
    // Qt's text() drops the untyped positions; the field's text keeps each
    // as a space. A literal is never the blank character.
    return displayText().replace(kBlank, u' ').toStdString();
}

void MaskedField::SetText(std::string_view text)
{
    // Every character but a digit or a literal takes up a position untyped.
    QString placed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QString layout = inputMask().section(u';', 0, 0);
    for (QChar& c : placed)
        if (!IsAsciiDigit(c) && !layout.contains(c)) c = kBlank;
    setText(placed);
    setCursorPosition(0);
}

bool MaskedField::RefusesExit() const
{
    // A field nobody typed into is not checked, and one emptied again is as
    // good as untouched.
    const QString shown = displayText();
    return isModified() && shown.contains(kBlank) && std::any_of(shown.begin(), shown.end(), IsAsciiDigit);
}

void MaskedField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!isModified()) {
            event->ignore();
            return;
        }
        SetText(beforeEdit_);
        return;
    }
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!shortcut && TypesOtherThanDigits(event->text())) return;
    QLineEdit::keyPressEvent(event);
}

void MaskedField::focusInEvent(QFocusEvent* event)
{
    // Coming back from another window is no new edit; nor is taking back
    // the focus after a refused exit.
    if (!takingFocusBack_ && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason) {
        beforeEdit_ = Text();
        setModified(false);
    }
    QLineEdit::focusInEvent(event);
}

void MaskedField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Only a move to another control of the window is checked; switching
    // to another window or a menu is not leaving the field.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
        break;
    default:
        return;
    }
    if (!RefusesExit()) return;
    takingFocusBack_ = true;
    setFocus(Qt::OtherFocusReason);
    takingFocusBack_ = false;
    setCursorPosition(static_cast<int>(displayText().indexOf(kBlank)));
    emit exitRefused();
}

} // namespace quintaro
