// MaskEdit: a line edit over an EditMask. It shows the mask with the blank
// character at each untyped position, takes digits only at digit positions,
// and does not let the focus go while it holds an incomplete edit.
#pragma once

#include <string>
#include <string_view>

#include <QLineEdit>

#include "core/text/edit_mask.h"

namespace quintaro {

class MaskEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit MaskEdit(QWidget* parent = nullptr);

    void SetEditMask(std::string_view mask);
    const EditMask& Mask() const { return mask_; }

    // The field's text: literals in place, a space at each untyped position.
    std::string Text() const { return mask_.Text(); }
    // Aligns the given text on the literals; counts as unedited.
    void SetText(std::string_view text);

signals:
    // The field was left with a required digit missing; it has taken the
    // focus back and put the caret on the first missing position. The owner
    // beeps and reports the error.
    void exitRefused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Render(std::size_t caret);
    void TypeText(const QString& text);
    void EraseSelection();
    void CopySelection() const;

    EditMask mask_;
    // Set while the field takes back the focus it refused to give up, so
    // that the text Escape returns to stays the one from before editing.
    bool takingFocusBack_ = false;
};

} // namespace quintaro
