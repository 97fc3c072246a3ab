/*
 * Drives the seller's CPF field, and briefly the CNPJ field, with simulated keys, paste and mouse
 * clicks, and checks text, cursor, focus and log. SetUp leaves the window active with the CPF
 * focused, which the key helpers depend on. Refusing to leave an incomplete field beeps at once
 * but only queues its error box, so Settle() has to run before a test can tell whether a box came.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QTest>

#include "tests/window/window_fixture.h"

namespace {

// The log entry of the refusal's error box, compared whole.
const std::string kInvalidInput = "error: Invalid input value.  Use escape key to abandon changes.";

// The real window, shown and active, with the focus in the seller's CPF.
class MaskEditTest : public WindowTest {
protected:
    // The order matters: a widget reports focus only in an active window. A failed ASSERT here
    // also keeps the test body from running.
    void SetUp() override
    {
        Open();
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        cpf().setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(cpf().hasFocus());
    }

    quintaro::MaskEdit& cpf() { return window->sellerCpfEdit; }
    void Type(const char* keys) { QTest::keyClicks(&cpf(), keys); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Goes to whichever widget has the focus, so after a Tab the next key lands in the new
        // field; Type() always sends to the CPF.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // Lets the queued error box come.
    void Settle() { QCoreApplication::processEvents(); }
};

TEST_F(MaskEditTest, TypingShowsBlanksAndKeepsSpacesInTheText)
{
    Type("1234x5");
    // The x is dropped and the dot at position 3 is stepped over, so 5 lands at position 5 and the
    // cursor stands at 6.
    EXPECT_EQ(cpf().text(), "123.45_.___-__");
    EXPECT_EQ(cpf().Text(), "123.45 .   -  ");
    EXPECT_EQ(cpf().cursorPosition(), 6);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(cpf().Text(), "123.   .   -  ");
    EXPECT_EQ(cpf().cursorPosition(), 4);

    QGuiApplication::clipboard()->setText("456.789-01");
    Key(Qt::Key_V, Qt::ControlModifier);
    // The paste starts at position 4, after the kept 123., and its own punctuation falls in line
    // with the mask.
    EXPECT_EQ(cpf().Text(), "123.456.789-01");
    Key(Qt::Key_Z, Qt::ControlModifier);   // no undo behind the mask's back
    EXPECT_EQ(cpf().Text(), "123.456.789-01");
}

TEST_F(MaskEditTest, LeavingWithADigitMissingKeepsTheFocus)
{
    Type("12345");
    Key(Qt::Key_Tab);
    EXPECT_TRUE(cpf().hasFocus());
    EXPECT_EQ(cpf().cursorPosition(), 6);
    EXPECT_EQ(log, std::vector<std::string>{"beep"});
    Settle();
    EXPECT_EQ(log, (std::vector<std::string>{"beep", kInvalidInput}));
    // In Portuguese first, the fixed message under it.
    EXPECT_EQ(headlines, std::vector<std::string>{quintaro::EditMaskError::kSentence});

    // Still incomplete: refused again. Escape goes back to the text from
    // before editing, which may be left.
    Type("6");
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(cpf().hasFocus());
    // With 123.456 filled, position 7 is the dot, so the first blank is at 8.
    EXPECT_EQ(cpf().cursorPosition(), 8);
    Settle();
    EXPECT_EQ(log, (std::vector<std::string>{"beep", kInvalidInput, "beep", kInvalidInput}));
    Key(Qt::Key_Escape);
    EXPECT_EQ(cpf().Text(), "   .   .   -  ");
    // Cleared so that only what this last Tab causes is compared.
    log.clear();
    Key(Qt::Key_Tab);
    Settle();
    EXPECT_TRUE(window->sellerPasswordEdit.hasFocus());
    EXPECT_EQ(log, std::vector<std::string>{});
}

TEST_F(MaskEditTest, EscapeReturnsToTheTextTheFieldHadOnEntry)
{
    cpf().SetText("111.222.333-44");
    // SetUp entered the field while it was empty; leaving and coming back makes the complete text
    // the one it had on entry.
    window->sellerPasswordEdit.setFocus(Qt::TabFocusReason);
    cpf().setFocus(Qt::TabFocusReason);
    Key(Qt::Key_End);
    Key(Qt::Key_Backspace);
    // Makes the text 111.222.333-49, complete but different, so the final check tells the entry
    // text from the last complete one.
    Type("9");
    Key(Qt::Key_Backspace);   // incomplete now
    Key(Qt::Key_Tab);         // refused; the text to return to stays the one from entry
    Settle();
    Key(Qt::Key_Escape);
    EXPECT_EQ(cpf().Text(), "111.222.333-44");
}

TEST_F(MaskEditTest, CompleteOrEmptyFieldsMayBeLeft)
{
    // Complete.
    Type("12345678901");
    Key(Qt::Key_Tab);
    EXPECT_TRUE(window->sellerPasswordEdit.hasFocus());

    // Typed and emptied again.
    cpf().SetText("");
    cpf().setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Home);
    Type("7");
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Tab);
    EXPECT_TRUE(window->sellerPasswordEdit.hasFocus());

    // Untouched, and an incomplete text that was loaded, not typed.
    window->cnpjEdit.SetText("12.3");
    window->cnpjEdit.setFocus(Qt::TabFocusReason);
    // No key was typed in this field before the Tab, which is why 12.3 may stay incomplete.
    Key(Qt::Key_Tab);
    EXPECT_TRUE(window->pharmacyPasswordEdit.hasFocus());
    Settle();
    EXPECT_TRUE(log.empty());
}

TEST_F(MaskEditTest, SwitchingToAnotherWindowIsNotLeavingTheField)
{
    Type("12");
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // The event is sent by hand with the window-switch reason; leaving by Tab with the same two
    // digits would be refused.
    QApplication::sendEvent(&cpf(), &out);
    Settle();
    EXPECT_TRUE(log.empty());
}

TEST_F(MaskEditTest, ClickingTheRunButtonWithAFieldIncompleteDoesNotRun)
{
    Type("123");
    // A mouse press moves the focus to the button, which click() would not do, so the field can
    // refuse before the button acts.
    QTest::mouseClick(&window->runButton, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(cpf().hasFocus());
    EXPECT_EQ(log, (std::vector<std::string>{"beep", kInvalidInput}));   // no status, no phase
    EXPECT_FALSE(window->RunInProgress());
    EXPECT_TRUE(service->Calls().empty());

    // Typing goes on at the first blank and completes 123.456.789-01; the other fields stay empty,
    // and the run still makes its four calls.
    Type("45678901");
    QTest::mouseClick(&window->runButton, Qt::LeftButton);
    WaitForRunEnd();
    EXPECT_EQ(service->Calls().size(), 4u);
}

} // namespace
