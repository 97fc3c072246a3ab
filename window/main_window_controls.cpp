// The controls of the test window: parent, place, caption, font, initial
// state and tab order. Layout only; the window's logic lives elsewhere.
#include "window/main_window.h"

#include <algorithm>
#include <string_view>

#include <QPalette>

#include "core/text/field_masks.h"
#include "core/run/test_catalog.h"
#include "core/run/time_of_day_rule.h"

namespace quintaro {
namespace {

// Liberation Sans stands in for Arial and for "MS Sans Serif" at the same
// pixel height: it has Arial's metrics. Full hinting, as the Windows
// renderer does, keeps the captions about as wide as they were laid out for.
QFont Font(int pixels, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void SetTextColour(QWidget& control, const QColor& colour)
{
    QPalette palette = control.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    control.setPalette(palette);
}

void Place(QWidget& control, QWidget& parent, int left, int top, int width, int height, const QFont& font)
{
    control.setParent(&parent);
    control.setGeometry(left, top, width, height);
    control.setFont(font);
}

QString Caption(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QColor kBlack(0x00, 0x00, 0x00);
const QColor kNavy(0x00, 0x00, 0x80);

} // namespace

void MainWindow::BuildControls()
{
    setWindowTitle(QStringLiteral("Quintaro"));
    // Title bar with the system menu and the close button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(565, 333);
    setFont(Font(11, false));

    const QFont groupTitle = Font(12, true);
    const QFont choice = Font(13, true);
    const QFont field = Font(11, true);

    Place(buyerGroup, *this, 8, 0, 129, 137, groupTitle);
    buyerGroup.setTitle(QStringLiteral("CPF do Comprador"));
    SetTextColour(buyerGroup, kBlack);
    Place(buyerChoice1, buyerGroup, 8, 19, 113, 17, choice);
    buyerChoice1.setText(Caption(kTestBuyerCpfs[0]));
    buyerChoice1.setChecked(true);
    Place(buyerChoice2, buyerGroup, 8, 43, 113, 17, choice);
    buyerChoice2.setText(Caption(kTestBuyerCpfs[1]));
    Place(buyerChoice3, buyerGroup, 8, 67, 113, 17, choice);
    buyerChoice3.setText(Caption(kTestBuyerCpfs[2]));
    Place(buyerChoice4, buyerGroup, 8, 92, 113, 17, choice);
    buyerChoice4.setText(Caption(kTestBuyerCpfs[3]));
    Place(buyerChoice5, buyerGroup, 8, 115, 113, 17, choice);
    buyerChoice5.setText(Caption(kTestBuyerCpfs[4]));

    Place(medicineGroup, *this, 144, 0, 417, 137, groupTitle);
    medicineGroup.setTitle(QStringLiteral("Medicamento Vendido"));
    SetTextColour(medicineGroup, kBlack);
    Place(medicineChoice1, medicineGroup, 8, 19, 345, 17, choice);
    medicineChoice1.setText(Caption(kTestMedicineCaptions[0]));
    medicineChoice1.setChecked(true);
    Place(medicineChoice2, medicineGroup, 8, 43, 345, 17, choice);
    medicineChoice2.setText(Caption(kTestMedicineCaptions[1]));
    Place(medicineChoice3, medicineGroup, 8, 67, 337, 17, choice);
    medicineChoice3.setText(Caption(kTestMedicineCaptions[2]));
    Place(medicineChoice4, medicineGroup, 8, 91, 329, 17, choice);
    medicineChoice4.setText(Caption(kTestMedicineCaptions[3]));
    Place(medicineChoice5, medicineGroup, 8, 115, 337, 17, choice);
    medicineChoice5.setText(Caption(kTestMedicineCaptions[4]));
    // The fixed widths cut the longer captions short; the whole one on hover.
    for (QRadioButton* medicine :
         {&medicineChoice1, &medicineChoice2, &medicineChoice3, &medicineChoice4, &medicineChoice5})
        medicine->setToolTip(medicine->text().trimmed());

    Place(runButton, *this, 388, 271, 169, 33, Font(12, true));
    runButton.setText(QStringLiteral("Executar o Teste"));

    // The status bar's one panel spans the whole bar.
    Place(statusBar, *this, 0, 314, 565, 19, font());
    statusBar.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar.setIndent(2);

    Place(pharmacyGroup, *this, 8, 144, 553, 65, font());
    Place(cnpjLabel, pharmacyGroup, 16, 16, 87, 15, groupTitle);
    cnpjLabel.setText(QStringLiteral("CNPJ Farmácia"));
    Place(pharmacyLoginLabel, pharmacyGroup, 144, 16, 87, 15, groupTitle);
    pharmacyLoginLabel.setText(QStringLiteral("Login Farmácia"));
    Place(pharmacyPasswordLabel, pharmacyGroup, 240, 16, 92, 15, groupTitle);
    pharmacyPasswordLabel.setText(QStringLiteral("Senha Farmácia"));
    Place(sellerCpfLabel, pharmacyGroup, 344, 16, 79, 15, groupTitle);
    sellerCpfLabel.setText(QStringLiteral("CPF Vendedor"));
    Place(sellerPasswordLabel, pharmacyGroup, 448, 16, 93, 15, groupTitle);
    sellerPasswordLabel.setText(QStringLiteral("Senha Vendedor"));
    for (QLabel* label : {&cnpjLabel, &pharmacyLoginLabel, &pharmacyPasswordLabel, &sellerCpfLabel, &sellerPasswordLabel}) {
        SetTextColour(*label, kNavy);
        // The labels were sized to their captions; a pixel or two more in
        // the substitute font must not cut off the last letter.
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    }

    Place(cnpjEdit, pharmacyGroup, 8, 32, 129, 21, field);
    cnpjEdit.SetLayout(kCnpjLayout);
    Place(pharmacyLoginEdit, pharmacyGroup, 144, 32, 89, 21, field);
    Place(pharmacyPasswordEdit, pharmacyGroup, 240, 32, 89, 21, field);
    pharmacyPasswordEdit.setEchoMode(QLineEdit::Password);
    Place(sellerCpfEdit, pharmacyGroup, 336, 32, 104, 21, field);
    sellerCpfEdit.SetLayout(kCpfLayout);
    Place(sellerPasswordEdit, pharmacyGroup, 448, 32, 97, 21, field);
    sellerPasswordEdit.setEchoMode(QLineEdit::Password);

    Place(tlsGroup, *this, 8, 215, 549, 50, Font(13, true));
    tlsGroup.setTitle(QStringLiteral("Protocolos de Comunicação"));
    const QFont protocol = Font(13, false);
    // Each box's left edge, in the boxes' order.
    constexpr int kBoxLeft[] = {24, 136, 240, 365, 471};
    static_assert(std::size(kBoxLeft) == std::size(tls::kBoxedVersions));
    const auto boxes = TlsBoxes(*this);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const tls::VersionRow& row = tls::RowOf(tls::kBoxedVersions[i]);
        Place(*boxes[i], tlsGroup, kBoxLeft[i], 24, 75, 17, protocol);
        boxes[i]->setText(Caption(row.name));
        boxes[i]->setChecked(row.tickedAtStart);
    }
    tlsGroup.setToolTip(QStringLiteral(
        "As versões de TLS que a fase 1 (pré-autorização) oferece ao servidor; as fases 2 a 4 oferecem todas as "
        "que a biblioteca TLS suporta. Sem nenhuma caixa marcada, a fase 1 oferece as versões padrão da biblioteca, "
        "TLS 1.3 incluída. Para ver quais versões o servidor aceita: quintaro-cli diagnose."));

    Place(timeOfDayBox, *this, 8, 278, 377, 17, Font(15, true));
    timeOfDayBox.setText(QStringLiteral("Enviar hora para compatibilidade com o DATASUS"));
    SetTextColour(timeOfDayBox, kBlack);
    timeOfDayBox.setToolTip(Caption(kTimeOfDayRule));

    // Tab order: the window's controls in their order (buyerGroup, medicineGroup,
    // runButton, pharmacyGroup, timeOfDayBox, tlsGroup), each box's own in theirs.
    QWidget* const tabOrder[] = {
        &buyerChoice1,   &buyerChoice2,     &buyerChoice3, &buyerChoice4,  &buyerChoice5,
        &medicineChoice1,  &medicineChoice2,    &medicineChoice3, &medicineChoice4, &medicineChoice5,
        &runButton,
        &sellerCpfEdit, &sellerPasswordEdit, &cnpjEdit,      &pharmacyPasswordEdit, &pharmacyLoginEdit,
        &timeOfDayBox,
    };
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
    setTabOrder(tabOrder[std::size(tabOrder) - 1], boxes.front());
    for (std::size_t i = 1; i < boxes.size(); ++i) setTabOrder(boxes[i - 1], boxes[i]);
}

} // namespace quintaro
