/*
 * Opens the window through the WindowTest fixture and checks what it holds before any run:
 * starting values, the value each choice stands for, tab order, places, fonts and masked text.
 * Each test calls Open() first, except where a settings file has to be in place beforehand.
 * Widgets are read straight from the window, while the chosen CPF and barcode come through Peer.
 * The run button is never pressed here, so the tests that look at the log expect it empty, and
 * those that look at the settings file expect it unwritten.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "core/run/time_of_day_rule.h"
#include "core/text/digits.h"
#include "tests/window/window_fixture.h"

namespace {

using quintaro::MainWindow;

// Gives the file's bytes unchanged. A file that cannot be opened gives an empty string and no
// error, so a comparison proves something only against content that is not empty.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(WindowTest, StartsWithTheDefaultChoicesAndEmptyFields)
{
    Open();
    const MainWindow& w = *window;
    EXPECT_EQ(w.windowTitle(), "Quintaro");
    EXPECT_EQ(Peer::BuyerCpf(w), "555.555.553-93");
    EXPECT_EQ(Peer::Barcode(w), "7899095201484");
    // Text() keeps a blank position as a space and text() shows it as an underscore; the dots and
    // the dash are there in both, even with nothing typed.
    EXPECT_EQ(w.sellerCpfEdit.Text(), "   .   .   -  ");
    EXPECT_EQ(w.cnpjEdit.Text(), "  .   .   /    -  ");
    EXPECT_EQ(w.sellerCpfEdit.text(), "___.___.___-__");
    EXPECT_TRUE(w.pharmacyLoginEdit.text().isEmpty());
    EXPECT_TRUE(w.pharmacyPasswordEdit.text().isEmpty());
    EXPECT_TRUE(w.sellerPasswordEdit.text().isEmpty());
    EXPECT_EQ(w.pharmacyPasswordEdit.echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.sellerPasswordEdit.echoMode(), QLineEdit::Password);
    EXPECT_TRUE(w.statusBar.text().isEmpty());

    // The casts give the list one element type, which a braced list in a range-for needs; the
    // lists below hold pointers of a single type and do without.
    for (const QAbstractButton* on : {static_cast<const QAbstractButton*>(&w.buyerChoice1),
                                      static_cast<const QAbstractButton*>(&w.medicineChoice1),
                                      static_cast<const QAbstractButton*>(&w.tls12Box)})
        EXPECT_TRUE(on->isChecked()) << on->text().toStdString();
    for (const QAbstractButton* off : {&w.buyerChoice2, &w.buyerChoice3, &w.buyerChoice4, &w.buyerChoice5})
        EXPECT_FALSE(off->isChecked());
    // A buyer and a medicine are both checked at the start, so the two sets of choices must
    // exclude only within themselves. Put into one group, they would leave just one checked.
    for (const QAbstractButton* off : {&w.medicineChoice2, &w.medicineChoice3, &w.medicineChoice4, &w.medicineChoice5})
        EXPECT_FALSE(off->isChecked());
    for (const QAbstractButton* off : {&w.timeOfDayBox, &w.ssl2Box, &w.ssl3Box, &w.tls10Box, &w.tls11Box})
        EXPECT_FALSE(off->isChecked());
    EXPECT_TRUE(log.empty());   // no error box, nothing else
    EXPECT_FALSE(std::filesystem::exists(settingsPath));   // loading never creates the file
}

TEST_F(WindowTest, StartsTheSameWithASettingsFileInPlace)
{
    // The loaded values themselves belong to the settings file's tests; here:
    // the window starts cleanly with a file present and leaves it alone.
    const std::string content = "[DadosSolicitacao]\nCNPJ=12.345.678/0001-95\nLoginFarmacia=farma\n";
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before Open() can read it.
    std::ofstream(settingsPath, std::ios::binary) << content;
    Open();
    EXPECT_EQ(Peer::BuyerCpf(*window), "555.555.553-93");
    EXPECT_EQ(Peer::Barcode(*window), "7899095201484");
    EXPECT_TRUE(log.empty());

    // Fields changed and the window closed, without a run: the file stays.
    window->show();
    window->pharmacyLoginEdit.setText("outro");
    window->cnpjEdit.SetText("99.999.999/9999-99");
    EXPECT_TRUE(window->close());
    // Compared byte for byte, so rewriting the file with the same values in another layout would
    // fail too.
    EXPECT_EQ(ReadFile(settingsPath), content);
}

TEST_F(WindowTest, BuyerChoiceSetsCPFPaciente)
{
    Open();
    const struct {
        // A pointer to member names the button without needing a window; it is bound to the open
        // one in the loop.
        QRadioButton MainWindow::*choice;
        const char* cpf;
    } cases[] = {
        {&MainWindow::buyerChoice4, "888.888.887-05"}, {&MainWindow::buyerChoice2, "777.777.773-43"},
        {&MainWindow::buyerChoice3, "888.888.882-92"}, {&MainWindow::buyerChoice5, "999.999.994-84"},
        {&MainWindow::buyerChoice1, "555.555.553-93"},
    };
    // Choice 1 comes last because it is already checked when the window opens: clicked first, it
    // would pass even if the click did nothing. In this order every expected CPF differs from the
    // one before it.
    for (const auto& c : cases) {
        ((*window).*c.choice).click();
        EXPECT_EQ(Peer::BuyerCpf(*window), c.cpf);
    }
    window->buyerChoice4.click();
    // The CPF is held with its punctuation, and DigitsOf drops it: 888.888.887-05 becomes the
    // eleven digits 88888888705.
    EXPECT_EQ(quintaro::DigitsOf(Peer::BuyerCpf(*window)), "88888888705");
}

TEST_F(WindowTest, MedicineChoiceSetsTheThirteenDigitBarcode)
{
    Open();
    const struct {
        QRadioButton MainWindow::*choice;
        const char* barcode;
    } cases[] = {
        {&MainWindow::medicineChoice4, "7896523206486"}, {&MainWindow::medicineChoice2, "7899095201781"},
        {&MainWindow::medicineChoice3, "7898331960390"}, {&MainWindow::medicineChoice5, "7899095200067"},
        {&MainWindow::medicineChoice1, "7899095201484"},
    };
    // Choice 1 is last here as well, so its barcode has to replace that of choice 5 and cannot be
    // left over from the start.
    for (const auto& c : cases) {
        ((*window).*c.choice).click();
        EXPECT_EQ(Peer::Barcode(*window), c.barcode);
    }
}

TEST_F(WindowTest, TabOrderFollowsEachParentsOrder)
{
    Open();
    MainWindow& w = *window;
    // The seller's password follows the CPF and the pharmacy's password follows the CNPJ; the mask
    // edit tests press Tab and rely on both steps.
    const QWidget* const expected[] = {
        &w.buyerChoice1,   &w.buyerChoice2,     &w.buyerChoice3, &w.buyerChoice4,  &w.buyerChoice5,
        &w.medicineChoice1,  &w.medicineChoice2,    &w.medicineChoice3, &w.medicineChoice4, &w.medicineChoice5,
        &w.runButton,
        &w.sellerCpfEdit, &w.sellerPasswordEdit, &w.cnpjEdit,      &w.pharmacyPasswordEdit, &w.pharmacyLoginEdit,
        &w.timeOfDayBox,      &w.ssl2Box,        &w.ssl3Box,    &w.tls10Box,     &w.tls11Box,
        &w.tls12Box,
    };
    std::vector<const QWidget*> chain;
    const QWidget* at = &w.buyerChoice1;
    // The focus chain is a ring, so the test for the start comes after the first step; tested
    // beforehand, the loop would end with nothing collected.
    do {
        // The chain also holds widgets that Tab never stops at, such as labels, and they are left
        // out by their focus policy.
        if (at->focusPolicy() & Qt::TabFocus) chain.push_back(at);
        at = at->nextInFocusChain();
    } while (at != &w.buyerChoice1);
    // Length counts as well as order: a new control that takes Tab fails here until it is added to
    // the list.
    EXPECT_EQ(chain, std::vector<const QWidget*>(std::begin(expected), std::end(expected)));
}

TEST_F(WindowTest, RendersAtItsFixedSizeWithTheControlsInPlace)
{
    Open();
    MainWindow& w = *window;
    w.show();
    // The frame's place is dependable only once the window system has shown the window, so the
    // centring checks must come after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    EXPECT_EQ(w.size(), QSize(565, 333));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    const QRect screen = w.screen()->geometry();
    // One pixel of slack, because whole-number halving cannot centre an odd width such as 565
    // exactly.
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(w.frameGeometry().center().y() - screen.center().y()), 1);

    // Places inside the window's client area, children of a box included.
    const struct {
        const QWidget* control;
        QRect place;
    } cases[] = {
        {&w.runButton, {388, 271, 169, 33}},     {&w.statusBar, {0, 314, 565, 19}},
        {&w.tlsGroup, {8, 215, 549, 50}},     {&w.timeOfDayBox, {8, 278, 377, 17}},
        {&w.cnpjEdit, {8 + 8, 144 + 32, 129, 21}}, {&w.sellerPasswordEdit, {8 + 448, 144 + 32, 97, 21}},
        {&w.medicineChoice5, {144 + 8, 115, 337, 17}}, {&w.tls12Box, {8 + 471, 215 + 24, 75, 17}},
    };
    // A control's own position counts from its parent, so mapTo turns it into window coordinates:
    // tls12Box at 471,24 inside tlsGroup at 8,215 is expected at 479,239.
    for (const auto& c : cases)
        EXPECT_EQ(QRect(c.control->mapTo(&w, QPoint(0, 0)), c.control->size()), c.place)
            << "control expected at " << c.place.x() << "," << c.place.y();

    // This is the family the font asks for; it passes even where the machine draws with a
    // substitute.
    EXPECT_EQ(w.cnpjLabel.font().family(), "Liberation Sans");
    EXPECT_EQ(w.cnpjLabel.font().pixelSize(), 12);
    EXPECT_TRUE(w.cnpjLabel.font().bold());
    EXPECT_EQ(w.cnpjLabel.palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_EQ(w.timeOfDayBox.font().pixelSize(), 15);
    // When to tick it: the one rule the help and the guide give too.
    EXPECT_EQ(w.timeOfDayBox.toolTip().toStdString(), std::string(quintaro::kTimeOfDayRule));
    EXPECT_EQ(w.cnpjEdit.font().pixelSize(), 11);
    EXPECT_TRUE(w.cnpjEdit.font().bold());
    EXPECT_FALSE(w.ssl2Box.font().bold());

    // Set only so that the saved picture shows a filled status bar.
    w.statusBar.setText("Aguardando 5 segundos para a próxima fase...");
    const QImage image = w.grab().toImage();
    // The grabbed image counts device pixels: at a ratio of 2 it must be 1130 by 666.
    EXPECT_EQ(image.size(), QSize(565, 333) * image.devicePixelRatio());
    // Saving does not create folders, so the path is made first; one that already exists counts as
    // success.
    ASSERT_TRUE(QDir().mkpath(QUINTARO_TEST_ARTIFACTS));
    EXPECT_TRUE(image.save(QStringLiteral(QUINTARO_TEST_ARTIFACTS "/main_window.png")));
}

TEST_F(WindowTest, DigitsOfKeepsTheDigitsOfAMaskedField)
{
    Open();
    MainWindow& w = *window;
    EXPECT_EQ(quintaro::DigitsOf(w.cnpjEdit.Text()), "");
    w.cnpjEdit.SetText("12.345.678/0001-95");
    EXPECT_EQ(quintaro::DigitsOf(w.cnpjEdit.Text()), "12345678000195");
    // A partial text fills from the left and leaves the other positions blank; the blanks drop out
    // with the punctuation, leaving 123.
    w.cnpjEdit.SetText("12.3");
    EXPECT_EQ(quintaro::DigitsOf(w.cnpjEdit.Text()), "123");
}

} // namespace
