// MaskedField: a line edit over one of Qt's input masks that keeps the focus
// while it holds an edit with digits missing, and goes back on Escape to the
// text it had when entered: what Qt's masks leave to the application.
#pragma once

#include <string>
#include <string_view>

#include <QLineEdit>
#include <QString>

namespace quintaro {

// The box for a field left with digits missing: what the operator reads
// first, and the fixed message under it.
inline constexpr const char* kDigitsMissingSentence =
    "O campo ficou com dígitos faltando: complete-o, ou tecle Esc para voltar ao que ele tinha antes.";
inline constexpr const char* kDigitsMissingMessage = "Invalid input value.  Use escape key to abandon changes";

class MaskedField : public QLineEdit {
    Q_OBJECT

public:
    explicit MaskedField(QWidget* parent = nullptr);

    // A layout of core/text/field_masks.h.
    void SetLayout(std::string_view layout);

    // The field's text: literals in place, a space at each untyped position.
    std::string Text() const;
    // What the field shows, the blank character at each untyped position:
    // the text a masked field has always given as a line edit's (Qt's own
    // text() drops the untyped positions).
    QString text() const { return displayText(); }
    // Places the text's digits aligned on the literals; counts as unedited.
    void SetText(std::string_view text);

    // Edited since entered, some digits typed but not all.
    bool RefusesExit() const;

signals:
    // The field was left with a digit missing; it has taken the focus back
    // and put the caret on the first missing position. The owner beeps and
    // reports the error.
    void exitRefused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::string beforeEdit_;
    // Set while the field takes back the focus it refused to give up, so
    // that the text Escape returns to stays the one from before editing.
    bool takingFocusBack_ = false;
};

} // namespace quintaro
