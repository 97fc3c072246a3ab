// The controls of the test window: parent, place, caption, font, initial
// state and tab order. Layout only; the window's logic lives elsewhere.
#include "app/frm_quintaro.h"

#include <algorithm>

#include <QPalette>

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

const QColor kBlack(0x00, 0x00, 0x00);
const QColor kNavy(0x00, 0x00, 0x80);

} // namespace

void TFrmQuintaro::BuildControls()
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

    Place(GroupBox1, *this, 8, 0, 129, 137, groupTitle);
    GroupBox1.setTitle(QStringLiteral("CPF do Comprador"));
    SetTextColour(GroupBox1, kBlack);
    Place(RadioButton1, GroupBox1, 8, 19, 113, 17, choice);
    RadioButton1.setText(QStringLiteral("555.555.553-93"));
    RadioButton1.setChecked(true);
    Place(RadioButton2, GroupBox1, 8, 43, 113, 17, choice);
    RadioButton2.setText(QStringLiteral("777.777.773-43"));
    Place(RadioButton3, GroupBox1, 8, 67, 113, 17, choice);
    RadioButton3.setText(QStringLiteral("888.888.882-92"));
    Place(RadioButton4, GroupBox1, 8, 92, 113, 17, choice);
    RadioButton4.setText(QStringLiteral("888.888.887-05"));
    Place(RadioButton5, GroupBox1, 8, 115, 113, 17, choice);
    RadioButton5.setText(QStringLiteral("999.999.994-84"));

    Place(GroupBox2, *this, 144, 0, 417, 137, groupTitle);
    GroupBox2.setTitle(QStringLiteral("Medicamento Vendido"));
    SetTextColour(GroupBox2, kBlack);
    Place(RadioButton11, GroupBox2, 8, 19, 345, 17, choice);
    RadioButton11.setText(QStringLiteral("7899095201484 GLICEFOR 850 MG COM CT 03 BL X 10 "));
    RadioButton11.setChecked(true);
    Place(RadioButton12, GroupBox2, 8, 43, 345, 17, choice);
    RadioButton12.setText(QStringLiteral("7899095201781 GLICAMIN 5 MG COM CT 02 BL X 15 "));
    Place(RadioButton13, GroupBox2, 8, 67, 337, 17, choice);
    RadioButton13.setText(QStringLiteral("7898331960390 LABOPRIL 25MG COMP CX 3 BL X 10 "));
    Place(RadioButton14, GroupBox2, 8, 91, 329, 17, choice);
    RadioButton14.setText(QStringLiteral("7896523206486 METFORMED 500 MG CT 2 BL X 15 "));
    Place(RadioButton15, GroupBox2, 8, 115, 337, 17, choice);
    RadioButton15.setText(QStringLiteral("7899095200067 CAPOX 25 MG COMP. CT 02 BL X 15 "));

    Place(BitBtn1, *this, 388, 271, 169, 33, Font(12, true));
    BitBtn1.setText(QStringLiteral("Executar o Teste"));

    // The status bar's one panel spans the whole bar.
    Place(StatusBar1, *this, 0, 314, 565, 19, font());
    StatusBar1.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1.setIndent(2);

    Place(GroupBox3, *this, 8, 144, 553, 65, font());
    Place(Label3, GroupBox3, 16, 16, 87, 15, groupTitle);
    Label3.setText(QStringLiteral("CNPJ Farmácia"));
    Place(Label5, GroupBox3, 144, 16, 87, 15, groupTitle);
    Label5.setText(QStringLiteral("Login Farmácia"));
    Place(Label4, GroupBox3, 240, 16, 92, 15, groupTitle);
    Label4.setText(QStringLiteral("Senha Farmácia"));
    Place(Label1, GroupBox3, 344, 16, 79, 15, groupTitle);
    Label1.setText(QStringLiteral("CPF Vendedor"));
    Place(Label2, GroupBox3, 448, 16, 93, 15, groupTitle);
    Label2.setText(QStringLiteral("Senha Vendedor"));
    for (QLabel* label : {&Label3, &Label5, &Label4, &Label1, &Label2}) {
        SetTextColour(*label, kNavy);
        // The labels were sized to their captions; a pixel or two more in
        // the substitute font must not cut off the last letter.
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    }

    Place(EdtCNPJ, GroupBox3, 8, 32, 129, 21, field);
    EdtCNPJ.SetEditMask("00\\.000\\.000\\/0000\\-00;1;_");
    Place(EdtLoginFarma, GroupBox3, 144, 32, 89, 21, field);
    Place(EdtSenhaFarma, GroupBox3, 240, 32, 89, 21, field);
    EdtSenhaFarma.setEchoMode(QLineEdit::Password);
    Place(EdtCPFVendedor, GroupBox3, 336, 32, 104, 21, field);
    EdtCPFVendedor.SetEditMask("000\\.000\\.000\\-00;1;_");
    Place(EdtSenhaVendedor, GroupBox3, 448, 32, 97, 21, field);
    EdtSenhaVendedor.setEchoMode(QLineEdit::Password);

    Place(GroupBox4, *this, 8, 215, 549, 50, Font(13, true));
    GroupBox4.setTitle(QStringLiteral("Protocolos de Comunicação"));
    const QFont protocol = Font(13, false);
    Place(CheckBox2, GroupBox4, 24, 24, 75, 17, protocol);
    CheckBox2.setText(QStringLiteral("SSL 2.0"));
    Place(CheckBox3, GroupBox4, 136, 24, 75, 17, protocol);
    CheckBox3.setText(QStringLiteral("SSL 3.0"));
    Place(CheckBox4, GroupBox4, 240, 24, 75, 17, protocol);
    CheckBox4.setText(QStringLiteral("TLS 1.0"));
    Place(CheckBox5, GroupBox4, 365, 24, 75, 17, protocol);
    CheckBox5.setText(QStringLiteral("TLS 1.1"));
    Place(CheckBox6, GroupBox4, 471, 24, 75, 17, protocol);
    CheckBox6.setText(QStringLiteral("TLS 1.2"));
    CheckBox6.setChecked(true);

    Place(CheckBox1, *this, 8, 278, 377, 17, Font(15, true));
    CheckBox1.setText(QStringLiteral("Enviar hora para compatibilidade com o DATASUS"));
    SetTextColour(CheckBox1, kBlack);

    // Tab order: the window's controls in their order (GroupBox1, GroupBox2,
    // BitBtn1, GroupBox3, CheckBox1, GroupBox4), each box's own in theirs.
    QWidget* const tabOrder[] = {
        &RadioButton1,   &RadioButton2,     &RadioButton3, &RadioButton4,  &RadioButton5,
        &RadioButton11,  &RadioButton12,    &RadioButton13, &RadioButton14, &RadioButton15,
        &BitBtn1,
        &EdtCPFVendedor, &EdtSenhaVendedor, &EdtCNPJ,      &EdtSenhaFarma, &EdtLoginFarma,
        &CheckBox1,
        &CheckBox2,      &CheckBox3,        &CheckBox4,    &CheckBox5,     &CheckBox6,
    };
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

} // namespace quintaro
