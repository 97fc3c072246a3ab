// The CNPJ and CPF fields as the operator meets them: keystrokes on the real
// window, what the field shows, the text the run gets, and what happens when
// the field is left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QTest>

#include <string>
#include <variant>
#include <vector>

#include "tests/window/window_fixture.h"

namespace {

// The log keeps the fixed text of each box, and the comparison is exact, so the two spaces after
// the full stop count.
const std::string kInvalidInput = "error: Invalid input value.  Use escape key to abandon changes.";
// This is the sentence the box shows first. It is compared with headlines, while kInvalidInput is
// compared with log, so both halves of the same box are checked.
const std::string kMissingDigits =
    "O campo ficou com dígitos faltando: complete-o, ou tecle Esc para voltar ao que ele tinha antes.";

// A key that types nothing by itself. The modifiers default to none, so only Backtab and paste
// have to name theirs.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
using Action = std::variant<QString, Key>;  // typed characters, or one key
const Key kTab{Qt::Key_Tab};
// Qt reports Shift+Tab as a key of its own, Key_Backtab with Shift held, and not as Key_Tab with a
// modifier.
const Key kBacktab{Qt::Key_Backtab, Qt::ShiftModifier};
const Key kBackspace{Qt::Key_Backspace};
const Key kEscape{Qt::Key_Escape};
const Key kEnd{Qt::Key_End};
const Key kPaste{Qt::Key_V, Qt::ControlModifier};

enum class Field { Cnpj, SellerCpf };

// One row of the table. Rows are filled in by position, so a new member belongs at the end with a
// default, as clipboard has, or every row must change.
struct Case {
    const char* name;
    Field field;
    std::string loaded;      // the field's saved text
    std::vector<Action> actions;
    // Gaps show as underscores here but are spaces in text: after typing 12345 the CPF shows
    // 123.45_.___-__ and its text is "123.45 .   -  ".
    std::string shown;       // what the field shows at the end
    std::string text;        // the field's text, as the run gets it
    // Also true in rows that never try to leave, since the focus then simply stays where the test
    // put it.
    bool keepsFocus;         // the last leaving was refused
    // Compared only when keepsFocus is true; in the other rows the number has no effect.
    int caret;               // where the caret is at the end
    int refusals;            // boxes shown, each after a beep
    QString clipboard = {};
};

// Caret positions count the literals. Typing 12345 fills positions 0 to 2, 4 and 5 and leaves the
// caret at 6; two backspaces clear 5 and 4 and leave it at 4. In the Backtab row the 6 typed after
// the first refusal lands on that first gap, position 6, and the second refusal puts the caret at
// 8, past the literal at 7.
const std::vector<Case> kCases = {
    {"digits skip the literals, other characters are refused", Field::SellerCpf, "", {QString("1234x5")},
     "123.45_.___-__", "123.45 .   -  ", true, 6, 0},
    {"a digit that is not ASCII is refused", Field::SellerCpf, "", {QString::fromUtf8("1\u0662\u00b23")},
     "13_.___.___-__", "13 .   .   -  ", true, 2, 0},
    {"backspace clears the digit before the caret, past a literal", Field::SellerCpf, "",
     {QString("12345"), kBackspace, kBackspace}, "123.___.___-__", "123.   .   -  ", true, 4, 0},
    {"a paste lands on the digits and the literals it matches", Field::SellerCpf, "", {QString("123"), kPaste},
     "123.456.789-01", "123.456.789-01", true, 14, 0, "456.789-01"},
    {"a pasted digit that is not ASCII takes up its position untyped", Field::SellerCpf, "", {QString("123"), kPaste},
     "123.4_6.___-__", "123.4 6.   -  ", true, 8, 0, QString::fromUtf8("4\uff156")},
    {"a half-filled field left by Tab keeps the focus, the caret on the first gap", Field::SellerCpf, "",
     {QString("12345"), kTab}, "123.45_.___-__", "123.45 .   -  ", true, 6, 1},
    {"and again by Backtab", Field::SellerCpf, "", {QString("12345"), kTab, QString("6"), kBacktab},
     "123.456.___-__", "123.456.   -  ", true, 8, 2},
    {"a complete CPF may be left", Field::SellerCpf, "", {QString("12345678901"), kTab}, "123.456.789-01",
     "123.456.789-01", false, 14, 0},
    {"a complete CNPJ may be left", Field::Cnpj, "", {QString("12345678000195"), kTab}, "12.345.678/0001-95",
     "12.345.678/0001-95", false, 18, 0},
    {"a field typed into and emptied again may be left", Field::SellerCpf, "", {QString("7"), kBackspace, kTab},
     "___.___.___-__", "   .   .   -  ", false, 0, 0},
    {"a half-filled text that was loaded, not typed, may be left", Field::Cnpj, "12.3", {kTab},
     "12.3__.___/____-__", "12.3  .   /    -  ", false, 0, 0},
    {"a saved text without its end spaces loads back whole", Field::SellerCpf, "123.456.789-0", {},
     "123.456.789-0_", "123.456.789-0 ", true, 0, 0},
    {"a saved text with gaps loads back with its gaps", Field::SellerCpf, "1 3. 5 .  9- 1", {},
     "1_3._5_.__9-_1", "1 3. 5 .  9- 1", true, 0, 0},
    {"a loaded character that is no ASCII digit takes up its position untyped", Field::SellerCpf,
     "1a3.4b6.7 9-0x", {}, "1_3.4_6.7_9-0_", "1 3.4 6.7 9-0 ", true, 0, 0},
    {"a loaded full-width digit is no digit", Field::SellerCpf, "\xEF\xBC\x91" "23.456.789-01", {},
     "_23.456.789-01", " 23.456.789-01", true, 0, 0},
    {"a loaded text lacking a literal aligns on the next one", Field::Cnpj, "12.345.678-95", {},
     "12.345.678/____-95", "12.345.678/    -95", true, 0, 0},
    {"Escape goes back to the loaded text", Field::SellerCpf, "111.222.333-44",
     {kEnd, kBackspace, QString("9"), kBackspace, kEscape, kTab}, "111.222.333-44", "111.222.333-44", false, 0, 0},
    {"Escape after a refused exit goes back to the text from entry", Field::SellerCpf, "111.222.333-44",
     {kEnd, kBackspace, kTab, kEscape, kTab}, "111.222.333-44", "111.222.333-44", false, 0, 1},
    {"Escape on an empty field that was half-filled empties it", Field::SellerCpf, "",
     {QString("12345"), kTab, kEscape, kTab}, "___.___.___-__", "   .   .   -  ", false, 0, 1},
};

// Each character as a key press; QTest names only ASCII keys.
void Type(const QString& characters)
{
    // The focus widget is looked up again for each character, so typing follows the focus: after a
    // refused Tab it still reaches the field, after an accepted one it would go to the next
    // widget.
    for (const QChar ch : characters) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(QApplication::focusWidget(), static_cast<char>(ch.unicode()));
            continue;
        }
        // The event carries the character only as its text, with no key code, so the field has to
        // judge it by that text. sendEvent delivers it before returning, which is why a local
        // event will do.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    }
}

// Runs each row on a window of its own, with the row's saved text already loaded into the field it
// names.
class MaskedFields : public WindowTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        // The loaded text enters through the window's seams, so this hook has to be set before
        // Open() is called.
        moreSeams = [](Seams& s) {
            quintaro::Credentials fields;
            (GetParam().field == Field::Cnpj ? fields.cnpj : fields.sellerCpf) = GetParam().loaded;
            s.givenFields = fields;
        };
        Open();
        window->show();
        // A widget reports hasFocus() only while its window is active. Without this wait, the
        // focus checks could fail for reasons unrelated to the field.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QLineEdit& Edit() { return GetParam().field == Field::Cnpj ? window->cnpjEdit : window->sellerCpfEdit; }
    // Reads the credentials the window gathers instead of the edit's own text, so the spaces kept
    // for gaps are checked as the run would get them.
    std::string Text() const
    {
        const quintaro::Credentials fields = Peer::Fields(*window);
        return GetParam().field == Field::Cnpj ? fields.cnpj : fields.sellerCpf;
    }
};

TEST_P(MaskedFields, KeystrokesAndLeaving)
{
    const Case& c = GetParam();
    // The clipboard is shared by the whole process and is not cleared between rows, so a row that
    // uses kPaste must bring its own text.
    if (!c.clipboard.isEmpty()) QGuiApplication::clipboard()->setText(c.clipboard);
    Edit().setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Edit().hasFocus());
    // Every row starts from the same caret, wherever the field put it on gaining focus. Rows that
    // edit a loaded text press End first.
    Edit().setCursorPosition(0);
    std::vector<std::string> expectedLog;
    for (const Action& action : c.actions) {
        if (const auto* typed = std::get_if<QString>(&action)) {
            Type(*typed);
        } else {
            QTest::keyClick(QApplication::focusWidget(), std::get<Key>(action).key, std::get<Key>(action).modifiers);
        }
        // The box comes after the refused focus change has run its course.
        QCoreApplication::processEvents();
    }
    // Each refusal must log exactly a beep and then the box. A row with no refusals expects an
    // empty log, so a stray beep or box fails it too.
    for (int i = 0; i < c.refusals; ++i) {
        expectedLog.push_back("beep");
        expectedLog.push_back(kInvalidInput);
    }
    EXPECT_EQ(Edit().displayText().toStdString(), c.shown);
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(Edit().hasFocus(), c.keepsFocus);
    if (c.keepsFocus) {
        EXPECT_EQ(Edit().cursorPosition(), c.caret);
    }
    EXPECT_EQ(log, expectedLog);
    // In Portuguese first, the fixed message under it.
    EXPECT_EQ(headlines, std::vector<std::string>(c.refusals, kMissingDigits));
}

// Test names must be unique and may hold only letters, digits and underscores, so "and again by
// Backtab" becomes and_again_by_Backtab. Two rows whose names differ only in punctuation would
// clash.
INSTANTIATE_TEST_SUITE_P(Table, MaskedFields, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// The real window, shown and active, with the focus in the seller's CPF.
class MaskedFieldFocus : public WindowTest {
protected:
    void SetUp() override
    {
        Open();
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->sellerCpfEdit.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(window->sellerCpfEdit.hasFocus());
    }
};

TEST_F(MaskedFieldFocus, SwitchingToAnotherWindowIsNotLeavingTheField)
{
    QTest::keyClicks(&window->sellerCpfEdit, "12");
    // Qt gives this reason when the whole window loses activation. With two of eleven digits
    // typed, a FocusOut caused by Tab would be refused with a beep and a box; this one must cause
    // neither.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&window->sellerCpfEdit, &out);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty());
}

TEST_F(MaskedFieldFocus, ClickingTheRunButtonWithAFieldHalfFilledDoesNotRun)
{
    // The click tries to move the focus to the button while eight digits are missing. The refusal
    // must also stop the click from starting a run, hence the checks on RunInProgress() and the
    // service's calls.
    QTest::keyClicks(&window->sellerCpfEdit, "123");
    QTest::mouseClick(&window->runButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->sellerCpfEdit.hasFocus());
    EXPECT_EQ(log, (std::vector<std::string>{"beep", kInvalidInput}));  // no status, no phase
    EXPECT_FALSE(window->RunInProgress());
    EXPECT_TRUE(service->Calls().empty());

    // These eight digits complete 123.456.789-01 only because the refused exit left the caret on
    // the first gap. The same click now starts the run, which makes one call for each of its four
    // phases.
    QTest::keyClicks(&window->sellerCpfEdit, "45678901");
    QTest::mouseClick(&window->runButton, Qt::LeftButton);
    WaitForRunEnd();
    EXPECT_EQ(service->Calls().size(), 4u);
}

} // namespace
