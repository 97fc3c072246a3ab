/*
 * Checks a Qt window from the outside in: its state at start, what its choices set, the tab order,
 * the layout and the digits taken from masked fields. Each test calls Open() before it uses
 * window, and a settings file meant to be there at start is written before that call. Choices are
 * made by clicking the real buttons and read back through Peer, while the other controls are read
 * directly. The rendering test also leaves a picture in the artifacts folder.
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

#include "tests/app/window_fixture.h"

namespace {

using quintaro::TFrmQuintaro;

// Reads in binary, so the bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(WindowTest, StartsWithTheDefaultChoicesAndEmptyFields)
{
    Open();
    const TFrmQuintaro& w = *window;
    EXPECT_EQ(w.windowTitle(), "Quintaro");
    EXPECT_EQ(Peer::CPFPaciente(w), "555.555.553-93");
    EXPECT_EQ(Peer::CodBarras(w), "7899095201484");
    // Text() gives blanks for the places not filled in, and text() further down gives underscores
    // for the same field; both keep the mask's punctuation.
    EXPECT_EQ(w.EdtCPFVendedor.Text(), "   .   .   -  ");
    EXPECT_EQ(w.EdtCNPJ.Text(), "  .   .   /    -  ");
    EXPECT_EQ(w.EdtCPFVendedor.text(), "___.___.___-__");
    EXPECT_TRUE(w.EdtLoginFarma.text().isEmpty());
    EXPECT_TRUE(w.EdtSenhaFarma.text().isEmpty());
    EXPECT_TRUE(w.EdtSenhaVendedor.text().isEmpty());
    EXPECT_EQ(w.EdtSenhaFarma.echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.EdtSenhaVendedor.echoMode(), QLineEdit::Password);
    EXPECT_TRUE(w.StatusBar1.text().isEmpty());

    // The casts give the list one element type, since radio buttons and a check box mix here. The
    // lists below hold a single type each and need none.
    for (const QAbstractButton* on : {static_cast<const QAbstractButton*>(&w.RadioButton1),
                                      static_cast<const QAbstractButton*>(&w.RadioButton11),
                                      static_cast<const QAbstractButton*>(&w.CheckBox6)})
        EXPECT_TRUE(on->isChecked()) << on->text().toStdString();
    for (const QAbstractButton* off : {&w.RadioButton2, &w.RadioButton3, &w.RadioButton4, &w.RadioButton5})
        EXPECT_FALSE(off->isChecked());
    for (const QAbstractButton* off : {&w.RadioButton12, &w.RadioButton13, &w.RadioButton14, &w.RadioButton15})
        EXPECT_FALSE(off->isChecked());
    for (const QAbstractButton* off : {&w.CheckBox1, &w.CheckBox2, &w.CheckBox3, &w.CheckBox4, &w.CheckBox5})
        EXPECT_FALSE(off->isChecked());
    EXPECT_TRUE(log.empty());   // no error box, nothing else
    EXPECT_FALSE(std::filesystem::exists(settingsPath));   // loading never creates the file
}

TEST_F(WindowTest, StartsTheSameWithASettingsFileInPlace)
{
    // The loaded values themselves belong to the settings file's tests; here:
    // the window starts cleanly with a file present and leaves it alone.
    const std::string content = "[DadosSolicitacao]\nCNPJ=12.345.678/0001-95\nLoginFarmacia=farma\n";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before Open() runs.
    std::ofstream(settingsPath, std::ios::binary) << content;
    Open();
    EXPECT_EQ(Peer::CPFPaciente(*window), "555.555.553-93");
    EXPECT_EQ(Peer::CodBarras(*window), "7899095201484");
    EXPECT_TRUE(log.empty());

    // Fields changed and the window closed, without a run: the file stays.
    window->show();
    // These values differ from the ones in the file, so a save on closing would show in the
    // comparison below.
    window->EdtLoginFarma.setText("outro");
    window->EdtCNPJ.SetText("99.999.999/9999-99");
    EXPECT_TRUE(window->close());
    EXPECT_EQ(ReadFile(settingsPath), content);
}

// RadioButton1 is checked from the start, so its row comes last, when clicking it really changes
// the choice back. Placed first, it would pass even if the click did nothing.
TEST_F(WindowTest, BuyerChoiceSetsCPFPaciente)
{
    Open();
    const struct {
        QRadioButton TFrmQuintaro::*choice;
        const char* cpf;
    } cases[] = {
        {&TFrmQuintaro::RadioButton4, "888.888.887-05"}, {&TFrmQuintaro::RadioButton2, "777.777.773-43"},
        {&TFrmQuintaro::RadioButton3, "888.888.882-92"}, {&TFrmQuintaro::RadioButton5, "999.999.994-84"},
        {&TFrmQuintaro::RadioButton1, "555.555.553-93"},
    };
    for (const auto& c : cases) {
        ((*window).*c.choice).click();
        EXPECT_EQ(Peer::CPFPaciente(*window), c.cpf);
    }
    window->RadioButton4.click();
    // 888.888.887-05 loses its two dots and the hyphen, leaving eleven digits.
    EXPECT_EQ(window->ExtraiNumero(Peer::CPFPaciente(*window)), "88888888705");
}

// RadioButton11 is the choice at start, so it too is clicked last, after the other four have moved
// the barcode away from its value.
TEST_F(WindowTest, MedicineChoiceSetsTheThirteenDigitBarcode)
{
    Open();
    const struct {
        QRadioButton TFrmQuintaro::*choice;
        const char* barcode;
    } cases[] = {
        {&TFrmQuintaro::RadioButton14, "7896523206486"}, {&TFrmQuintaro::RadioButton12, "7899095201781"},
        {&TFrmQuintaro::RadioButton13, "7898331960390"}, {&TFrmQuintaro::RadioButton15, "7899095200067"},
        {&TFrmQuintaro::RadioButton11, "7899095201484"},
    };
    for (const auto& c : cases) {
        ((*window).*c.choice).click();
        EXPECT_EQ(Peer::CodBarras(*window), c.barcode);
    }
}

TEST_F(WindowTest, TabOrderFollowsEachParentsOrder)
{
    Open();
    TFrmQuintaro& w = *window;
    // Not the order on screen: BitBtn1 sits at y 271, below the fields at y 176, yet comes before
    // them.
    const QWidget* const expected[] = {
        &w.RadioButton1,   &w.RadioButton2,     &w.RadioButton3, &w.RadioButton4,  &w.RadioButton5,
        &w.RadioButton11,  &w.RadioButton12,    &w.RadioButton13, &w.RadioButton14, &w.RadioButton15,
        &w.BitBtn1,
        &w.EdtCPFVendedor, &w.EdtSenhaVendedor, &w.EdtCNPJ,      &w.EdtSenhaFarma, &w.EdtLoginFarma,
        &w.CheckBox1,      &w.CheckBox2,        &w.CheckBox3,    &w.CheckBox4,     &w.CheckBox5,
        &w.CheckBox6,
    };
    std::vector<const QWidget*> chain;
    const QWidget* at = &w.RadioButton1;
    // The focus chain is a ring, so the walk ends on coming back to its first widget. The test is
    // at the bottom because at the top it would stop before the first step.
    do {
        // The chain also links widgets that Tab does not stop at, and these are left out.
        if (at->focusPolicy() & Qt::TabFocus) chain.push_back(at);
        at = at->nextInFocusChain();
    } while (at != &w.RadioButton1);
    EXPECT_EQ(chain, std::vector<const QWidget*>(std::begin(expected), std::end(expected)));
}

TEST_F(WindowTest, RendersAtItsFixedSizeWithTheControlsInPlace)
{
    Open();
    TFrmQuintaro& w = *window;
    w.show();
    // An ASSERT, as the positions checked below mean little for a window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    EXPECT_EQ(w.size(), QSize(565, 333));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    const QRect screen = w.screen()->geometry();
    // One pixel of slack for rounding: a 565 pixel wide frame on a 1024 pixel wide screen leaves
    // 459, which cannot be halved evenly.
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(w.frameGeometry().center().y() - screen.center().y()), 1);

    // Places inside the window's client area, children of a box included.
    const struct {
        const QWidget* control;
        // Where a sum is written, it is the parent's place plus the control's place inside it:
        // CheckBox6 is at 8 + 471 = 479 and 215 + 24 = 239. StatusBar1 starts at 314 and is 19
        // high, which ends it at 333, the window's height.
        QRect place;
    } cases[] = {
        {&w.BitBtn1, {388, 271, 169, 33}},     {&w.StatusBar1, {0, 314, 565, 19}},
        {&w.GroupBox4, {8, 215, 549, 50}},     {&w.CheckBox1, {8, 278, 377, 17}},
        {&w.EdtCNPJ, {8 + 8, 144 + 32, 129, 21}}, {&w.EdtSenhaVendedor, {8 + 448, 144 + 32, 97, 21}},
        {&w.RadioButton15, {144 + 8, 115, 337, 17}}, {&w.CheckBox6, {8 + 471, 215 + 24, 75, 17}},
    };
    // mapTo adds up the offsets of all parents in between, so a control inside a box compares in
    // window coordinates.
    for (const auto& c : cases)
        EXPECT_EQ(QRect(c.control->mapTo(&w, QPoint(0, 0)), c.control->size()), c.place)
            << "control expected at " << c.place.x() << "," << c.place.y();

    EXPECT_EQ(w.Label3.font().family(), "Liberation Sans");
    // pixelSize() gives -1 for a font set in points, so this also checks that the size was set in
    // pixels.
    EXPECT_EQ(w.Label3.font().pixelSize(), 12);
    EXPECT_TRUE(w.Label3.font().bold());
    EXPECT_EQ(w.Label3.palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_EQ(w.CheckBox1.font().pixelSize(), 15);
    EXPECT_EQ(w.EdtCNPJ.font().pixelSize(), 11);
    EXPECT_TRUE(w.EdtCNPJ.font().bold());
    EXPECT_FALSE(w.CheckBox2.font().bold());

    w.StatusBar1.setText("Aguardando 5 segundos para a próxima fase...");
    const QImage image = w.grab().toImage();
    // The grabbed image is in device pixels: at a ratio of 2 it is 1130 by 666.
    EXPECT_EQ(image.size(), QSize(565, 333) * image.devicePixelRatio());
    // mkpath also succeeds when the folder is already there, so repeated runs pass.
    ASSERT_TRUE(QDir().mkpath(QUINTARO_TEST_ARTIFACTS));
    EXPECT_TRUE(image.save(QStringLiteral(QUINTARO_TEST_ARTIFACTS "/frm_quintaro.png")));
}

TEST_F(WindowTest, ExtraiNumeroKeepsTheDigitsOfAMaskedField)
{
    Open();
    TFrmQuintaro& w = *window;
    // An untouched field holds only blanks and punctuation, so no digit is left.
    EXPECT_EQ(w.ExtraiNumero(w.EdtCNPJ.Text()), "");
    w.EdtCNPJ.SetText("12.345.678/0001-95");
    EXPECT_EQ(w.ExtraiNumero(w.EdtCNPJ.Text()), "12345678000195");
    // A partly filled field gives just the digits typed, without padding for the empty places.
    w.EdtCNPJ.SetText("12.3");
    EXPECT_EQ(w.ExtraiNumero(w.EdtCNPJ.Text()), "123");
}

} // namespace
