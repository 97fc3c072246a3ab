#include "app/frm_quintaro.h"

#include <chrono>
#include <thread>

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QStyle>

#include "app/core/error_text.h"
#include "app/core/program_path.h"
#include "app/core/settings_file.h"
#include "app/message_boxes.h"

namespace quintaro {

TFrmQuintaro::TFrmQuintaro(const std::function<void(Seams&)>& replaceSeams)
{
    seams_.sleep = [](int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); };
    seams_.processMessages = [] { QCoreApplication::processEvents(); };
    seams_.showMessage = ShowMessage;
    seams_.showError = ShowErrorBox;
    seams_.beep = QApplication::beep;
    seams_.settingsPath = SettingsPath();
    seams_.programFolder = ProgramFolder();
    seams_.ObtemServico = wsfarmaciapopular::ObtemServicoSolicitacaoWS;
    seams_.PreAutorizacaoFarmaciaPopular = std::bind_front(&TFrmQuintaro::PreAutorizacaoFarmaciaPopular, this);
    seams_.Autorizacao = std::bind_front(&TFrmQuintaro::Autorizacao, this);
    seams_.ConfirmaRecebimento = std::bind_front(&TFrmQuintaro::ConfirmaRecebimento, this);
    seams_.ExtornoFarmaciaPopular = std::bind_front(&TFrmQuintaro::ExtornoFarmaciaPopular, this);
    if (replaceSeams) replaceSeams(seams_);

    BuildControls();
    ConnectHandlers();
    ReportErrors([this] { FormCreate(this); });
}

TFrmQuintaro::~TFrmQuintaro() = default;

void TFrmQuintaro::ConnectHandlers()
{
    // A choice's handler runs when it becomes the selected one, so picking
    // the one already selected changes nothing.
    for (QRadioButton* buyer : {&RadioButton1, &RadioButton2, &RadioButton3, &RadioButton4, &RadioButton5})
        connect(buyer, &QRadioButton::toggled, this, [this, buyer](bool checked) {
            if (checked) ReportErrors([this, buyer] { RadioButton1Click(buyer); });
        });
    for (QRadioButton* medicine : {&RadioButton11, &RadioButton12, &RadioButton13, &RadioButton14, &RadioButton15})
        connect(medicine, &QRadioButton::toggled, this, [this, medicine](bool checked) {
            if (checked) ReportErrors([this, medicine] { RadioButton11Click(medicine); });
        });
    connect(&BitBtn1, &QPushButton::clicked, this, &TFrmQuintaro::RunButtonClicked);
    connect(&EdtCNPJ, &MaskEdit::exitRefused, this, &TFrmQuintaro::MaskedFieldRefusedExit);
    connect(&EdtCPFVendedor, &MaskEdit::exitRefused, this, &TFrmQuintaro::MaskedFieldRefusedExit);
}

void TFrmQuintaro::ReportErrors(const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        seams_.showError(ErrorBoxText(std::current_exception()));
    }
}

void TFrmQuintaro::RunButtonClicked()
{
    // A click on the button while a masked field refused to let the focus
    // go (the focus went back to the field) is no press of the button.
    if (const auto* field = qobject_cast<const MaskEdit*>(QApplication::focusWidget());
        field && field->Mask().RefusesExit())
        return;

    ReportErrors([this] { BitBtn1Click(&BitBtn1); });
    CloseIfAsked(); // a close asked for during a run that ended in an error
}

void TFrmQuintaro::CloseIfAsked()
{
    if (!closeAfterRun_ || running_) return;
    closeAfterRun_ = false;
    close();
}

void TFrmQuintaro::MaskedFieldRefusedExit()
{
    seams_.beep();
    // The box comes once the focus change that was refused has run its
    // course: shown from inside it, the box would take the mouse press that
    // triggered it.
    QMetaObject::invokeMethod(
        this, [this] { ReportErrors([] { throw EDBEditError(); }); }, Qt::QueuedConnection);
}

void TFrmQuintaro::showEvent(QShowEvent* event)
{
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = this->screen())
            move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(), screen->geometry())
                     .topLeft());
    }
    QWidget::showEvent(event);
}

void TFrmQuintaro::closeEvent(QCloseEvent* event)
{
    // Closing mid-run would leave the run to call its phases on a window
    // that is gone: the run ends at its next message point and then closes.
    if (running_) {
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace quintaro
