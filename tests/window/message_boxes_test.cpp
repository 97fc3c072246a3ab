/*
 * Opens the program's real message boxes and checks them from inside their own event loops.
 * Showing a box blocks the caller, so each test first queues a zero-delay timer; it fires once the
 * box's loop is running, reads or presses what it needs and closes the box, which lets the blocked
 * call return. The timer therefore has to be queued before the box is shown and has to end it, or
 * the test would hang. Results travel back through locals captured by reference and are checked
 * after the call. A QApplication must already exist.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "core/settings/program_path.h"
#include "window/message_boxes.h"
#include "window/qt_translation.h"

namespace {

// What was read from a box while it was open. The defaults can pass for real values, NoIcon being
// what ShowMessage is expected to use, so tests assert found before the rest.
struct Seen {
    bool found = false;
    bool modal = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Centre of the box, window frame included, minus the centre of its screen.
    QPoint offCentre;
    QString informative, details;
    QStringList buttonTexts;
};

// Shows a box and, from inside its own loop, notes what it shows and
// presses its OK button.
Seen Observe(const std::function<void(const std::string&)>& show, const std::string& text)
{
    Seen seen;
    QTimer::singleShot(0, [&seen] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            // The application's top-level widgets can include other windows and hidden ones; only
            // a visible message box counts.
            if (!box || !box->isVisible()) continue;
            seen.found = true;
            // isModal() tells only how the box was set up; activeModalWidget() confirms that it is
            // the one blocking input now.
            seen.modal = box->isModal() && QApplication::activeModalWidget() == box;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.informative = box->informativeText();
            seen.details = box->detailedText();
            // An ampersand in a button's text marks its shortcut letter and is no part of the
            // caption, so it is removed before comparing.
            for (QAbstractButton* button : box->buttons()) seen.buttonTexts << button->text().remove(QLatin1Char('&'));
            seen.icon = box->icon();
            seen.buttons = static_cast<int>(box->buttons().size());
            seen.offCentre = box->frameGeometry().center() - box->screen()->geometry().center();
            // A box without an OK button is rejected instead, so that show() still returns and the
            // test fails on its checks rather than hanging.
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
            else box->reject();
        }
    });
    show(text);
    return seen;
}

TEST(MessageBoxes, ModalWithOneOkTheApplicationTitleAndCentred)
{
    const struct {
        std::function<void(const std::string&)> show;
        QMessageBox::Icon icon;
    } cases[] = {{[](const std::string& text) { quintaro::ShowMessage(text); }, QMessageBox::NoIcon},
                 {[](const std::string& text) { quintaro::ShowErrorBox(text); }, QMessageBox::Critical}};
    for (const auto& c : cases) {
        const Seen seen = Observe(c.show, "Teste realizado com sucesso!!!");
        ASSERT_TRUE(seen.found);
        EXPECT_TRUE(seen.modal);
        EXPECT_EQ(seen.title.toStdString(), quintaro::ApplicationTitle());
        EXPECT_EQ(seen.text, "Teste realizado com sucesso!!!");
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, 1);
        // Allows for rounding when sizes are halved: an offset of one pixel each way adds up to 2
        // and passes, while 2 and 1 make 3 and fail.
        EXPECT_LE(seen.offCentre.manhattanLength(), 2);
    }
}

// The Portuguese sentence first, the system's own text word for word right
// under it, then what to do; the rest behind the button.
TEST(MessageBoxes, TheErrorBoxShowsWhatToDoUnderItsTextAndKeepsTheRestBehindAButton)
{
    const Seen seen = Observe(
        [](const std::string& text) {
            quintaro::ShowErrorBox(text, {.fixedText = "Server Certificate not accepted.",
                                          .informative = "O que fazer.",
                                          .details = "Registro do teste: /x"});
        },
        "A fase 1 de 4, pré-autorização, parou: esta máquina não confia no certificado do servidor.");
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text.toStdString(),
              "A fase 1 de 4, pré-autorização, parou: esta máquina não confia no certificado do servidor.");
    // The fixed text and the advice share one field of the box, joined by an empty line.
    EXPECT_EQ(seen.informative, "Server Certificate not accepted.\n\nO que fazer.");
    EXPECT_EQ(seen.details, "Registro do teste: /x");
}

TEST(MessageBoxes, AnActionButtonRunsItsActionOnlyWhenPressedAndOnceTheBoxIsGone)
{
    for (const bool press : {true, false}) {
        SCOPED_TRACE(press ? "pressed" : "OK pressed");
        bool boxGoneWhenRun = false;
        int runs = 0;
        quintaro::BoxExtras extras;
        extras.actionCaption = "Estornar a autorização 1";
        extras.action = [&] {
            ++runs;
            // With no modal widget left, the box has closed before the action runs. In the OK
            // round the action never runs, so the flag stays false and equals press in both
            // rounds.
            boxGoneWhenRun = QApplication::activeModalWidget() == nullptr;
        };
        QStringList captions;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            for (QAbstractButton* button : box->buttons()) {
                captions << button->text();
                // The click ends the box's loop only after this callback returns, so the loop over
                // the buttons still collects the remaining captions.
                if (press && button->text() == "Estornar a autorização 1") button->click();
            }
            if (!press) box->button(QMessageBox::Ok)->click();
        });
        quintaro::ShowMessage("Autorização não encontrada", extras);
        EXPECT_EQ(captions.size(), 2) << captions.join(", ").toStdString();
        EXPECT_EQ(runs, press ? 1 : 0);
        EXPECT_EQ(boxGoneWhenRun, press);
    }
}

// "Copiar relatório" puts the report on the clipboard and is no answer to
// the box: it stays open until OK.
TEST(MessageBoxes, CopyReportPutsTheReportOnTheClipboardAndKeepsTheBoxOpen)
{
    // Emptied first, so that text left by an earlier test cannot pass for the copied report.
    QGuiApplication::clipboard()->clear();
    quintaro::BoxExtras extras;
    extras.supportReport = "Relatório do teste do Quintaro\nCNPJ: 12.345.678/0001-95\n";
    bool openAfterCopy = false;
    QString copied;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Copiar relatório") button->click();
        copied = QGuiApplication::clipboard()->text();
        // Read straight after the click: a button that answers a dialog hides it at once, so a box
        // still visible here has not been answered.
        openAfterCopy = box->isVisible();
        box->button(QMessageBox::Ok)->click();
    });
    quintaro::ShowErrorBox("A fase 1 de 4, pré-autorização, falhou.", extras);
    EXPECT_EQ(copied.toStdString(), extras.supportReport);
    EXPECT_TRUE(openAfterCopy);
}

TEST(MessageBoxes, TheBoxesOwnButtonsSpeakPortuguese)
{
    // Lives only for this test; its destruction takes the Portuguese texts out of the application
    // again.
    QTranslator translator;
    ASSERT_TRUE(quintaro::InstallQtPortuguese(translator)) << "qt6-translations-l10n is not installed";
    // The details text is what gives the box its details button, whose caption is checked below.
    const Seen seen = Observe([](const std::string& text) { quintaro::ShowErrorBox(text, {.fixedText = {}, .informative = {}, .details = "Detalhes."}); },
                              "Erro.");
    ASSERT_TRUE(seen.found);
    // OK stays OK; the details button is Qt's own Portuguese one.
    EXPECT_TRUE(seen.buttonTexts.contains(QStringLiteral("Mostrar detalhes..."))) << seen.buttonTexts.join(", ").toStdString();
}

} // namespace
