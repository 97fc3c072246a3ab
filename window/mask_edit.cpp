#include "window/mask_edit.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

namespace quintaro {
namespace {

// Keys that only move the caret or the selection; the line edit handles them
// itself. Every key that would change the text goes through the mask.
bool MovesCaret(const QKeyEvent* event)
{
    static const QKeySequence::StandardKey moves[] = {
        QKeySequence::MoveToNextChar,       QKeySequence::MoveToPreviousChar,
        QKeySequence::MoveToNextWord,       QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToStartOfLine,    QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfBlock,   QKeySequence::MoveToEndOfBlock,
        QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectNextChar,       QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextWord,       QKeySequence::SelectPreviousWord,
        QKeySequence::SelectStartOfLine,    QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfBlock,   QKeySequence::SelectEndOfBlock,
        QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
        QKeySequence::SelectAll,
    };
    for (QKeySequence::StandardKey key : moves)
        if (event->matches(key)) return true;
    return false;
}

bool HasAsciiDigit(const QString& text)
{
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') return true;
    return false;
}

} // namespace

MaskEdit::MaskEdit(QWidget* parent) : QLineEdit(parent)
{
    // The line edit's own menu, drops and middle-button paste would change
    // the text behind the mask's back.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
}

void MaskEdit::SetEditMask(std::string_view mask)
{
    mask_ = EditMask(mask);
    Render(0);
}

void MaskEdit::SetText(std::string_view text)
{
    mask_.SetText(text);
    Render(0);
}

void MaskEdit::Render(std::size_t caret)
{
    QLineEdit::setText(QString::fromStdString(mask_.DisplayText()));
    setCursorPosition(static_cast<int>(caret));
}

void MaskEdit::TypeText(const QString& text)
{
    if (!HasAsciiDigit(text)) return;
    std::size_t caret = cursorPosition();
    if (hasSelectedText()) caret = mask_.Erase(selectionStart(), selectionEnd());
    for (QChar c : text) {
        if (c.unicode() > 0x7F) continue;
        if (std::optional<std::size_t> next = mask_.Type(caret, static_cast<char>(c.unicode()))) caret = *next;
    }
    Render(caret);
}

void MaskEdit::EraseSelection() { Render(mask_.Erase(selectionStart(), selectionEnd())); }

void MaskEdit::CopySelection() const
{
    if (!hasSelectedText()) return;
    // The field's text, with spaces where the display has its blanks.
    const std::string text = mask_.Text().substr(selectionStart(), selectionEnd() - selectionStart());
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void MaskEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!mask_.Abandon()) {
            event->ignore();
            return;
        }
        Render(0);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        TypeText(QGuiApplication::clipboard()->text());
    } else if (event->matches(QKeySequence::Copy)) {
        CopySelection();
    } else if (event->matches(QKeySequence::Cut)) {
        CopySelection();
        EraseSelection();
    } else if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        if (hasSelectedText()) EraseSelection();
        else if (event->key() == Qt::Key_Backspace) Render(mask_.Backspace(cursorPosition()));
        else Render(mask_.Delete(cursorPosition()));
    } else if (MovesCaret(event)) {
        QLineEdit::keyPressEvent(event);
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        TypeText(event->text());
    } else {
        // Return, function keys and the like belong to the window.
        event->ignore();
    }
}

void MaskEdit::inputMethodEvent(QInputMethodEvent* event)
{
    TypeText(event->commitString());
    event->accept();
}

void MaskEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void MaskEdit::focusInEvent(QFocusEvent* event)
{
    // Coming back from another window is no new edit; nor is taking back
    // the focus after a refused exit.
    if (!takingFocusBack_ && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason)
        mask_.BeginEdit();
    QLineEdit::focusInEvent(event);
}

void MaskEdit::focusOutEvent(QFocusEvent* event)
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
    const std::optional<std::size_t> missing = mask_.RefusesExit();
    if (!missing) return;
    takingFocusBack_ = true;
    setFocus(Qt::OtherFocusReason);
    takingFocusBack_ = false;
    Render(*missing);
    emit exitRefused();
}

} // namespace quintaro
