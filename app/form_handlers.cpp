// The window's creation handler, the handlers of the two choices, and
// ExtraiNumero.
#include "app/frm_quintaro.h"

#include "app/core/digits.h"
#include "app/core/settings_file.h"

namespace quintaro {

void TFrmQuintaro::FormCreate(QObject*)
{
    RadioButton1Click(this);
    RadioButton11Click(this);

    // The loaded passwords are wiped when `saved` goes.
    const SavedFields saved = LoadSavedFields(seams_.settingsPath);
    EdtCNPJ.SetText(saved.cnpj);
    EdtLoginFarma.setText(QString::fromStdString(saved.loginFarmacia));
    EdtSenhaFarma.setText(QString::fromStdString(saved.senhaFarmacia));
    EdtCPFVendedor.SetText(saved.loginVendedor);
    EdtSenhaVendedor.setText(QString::fromStdString(saved.senhaVendedor));
}

void TFrmQuintaro::RadioButton1Click(QObject*)
{
    for (const QRadioButton* buyer : {&RadioButton1, &RadioButton2, &RadioButton3, &RadioButton4, &RadioButton5})
        if (buyer->isChecked()) CPFPaciente = buyer->text().toStdString();
}

void TFrmQuintaro::RadioButton11Click(QObject*)
{
    for (const QRadioButton* medicine :
         {&RadioButton11, &RadioButton12, &RadioButton13, &RadioButton14, &RadioButton15})
        if (medicine->isChecked()) CodBarras = medicine->text().toStdString();
    // The caption starts with the 13-digit barcode; the description follows.
    if (CodBarras.size() > 13) CodBarras.resize(13);
}

std::string TFrmQuintaro::ExtraiNumero(std::string_view texto) const { return quintaro::ExtraiNumero(texto); }

} // namespace quintaro
