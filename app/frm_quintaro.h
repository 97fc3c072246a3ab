// TFrmQuintaro: the test window. It holds the test data, the choices and
// the run state, and runs the test transaction from its run button.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "app/core/currency.h"
#include "app/core/phases.h"
#include "app/mask_edit.h"
#include "service/soap/date_time.h"

namespace quintaro {

class TFrmQuintaro : public QWidget {
    Q_OBJECT

public:
    // What the window reaches outside itself. The constructor fills in the
    // real ones; tests replace them to drive a run headless and at once.
    struct Seams {
        std::function<void(int milliseconds)> sleep;
        // Dispatches the window messages already queued, then returns.
        std::function<void()> processMessages;
        // A modal box with the text and one OK button.
        std::function<void(const std::string& text)> showMessage;
        // The application's error box, given its final text.
        std::function<void(const std::string& text)> showError;
        std::function<void()> beep;
        std::string settingsPath;
        // Where the station tool lives: the program's folder.
        std::string programFolder;
        // The proxy factory the phases ask for their one call each.
        ServiceFactory ObtemServico;

        std::function<bool(const std::string& Login, const std::string& Senha, const std::string& LoginVendedor,
                           const std::string& SenhaVendedor, soap::TDateTime dataprescricao,
                           std::int32_t solicitacaofarmacia, const std::string& cnpj, const std::string& cpf,
                           const std::string& crm, const std::string& UFcrm)>
            PreAutorizacaoFarmaciaPopular;
        std::function<bool(const std::string& login, const std::string& senha, const std::string& usuariovendedor,
                           const std::string& senhavendedor, std::int32_t solicitacao, const std::string& autorizacao,
                           std::int32_t numerocupomfiscal)>
            Autorizacao;
        std::function<bool(const std::string& login, const std::string& senha, const std::string& usuariovendedor,
                           const std::string& senhavendedor, const std::string& autorizacao,
                           std::int32_t numerocupomfiscal)>
            ConfirmaRecebimento;
        std::function<bool(const std::string& login, const std::string& senha, const std::string& usuariovendedor,
                           const std::string& senhavendedor)>
            ExtornoFarmaciaPopular;
    };

    // Builds the controls, then runs FormCreate. replaceSeams, when given,
    // may change the seams before FormCreate reads the settings file.
    explicit TFrmQuintaro(const std::function<void(Seams&)>& replaceSeams = {});
    ~TFrmQuintaro() override;

    // The controls, each under its name; a child is declared after its parent.
    QGroupBox GroupBox1;
    QRadioButton RadioButton1;
    QRadioButton RadioButton2;
    QRadioButton RadioButton3;
    QRadioButton RadioButton4;
    QRadioButton RadioButton5;
    QGroupBox GroupBox2;
    QRadioButton RadioButton11;
    QRadioButton RadioButton12;
    QRadioButton RadioButton13;
    QRadioButton RadioButton14;
    QRadioButton RadioButton15;
    QPushButton BitBtn1;
    QLabel StatusBar1;
    QGroupBox GroupBox3;
    QLabel Label3;
    QLabel Label5;
    QLabel Label4;
    QLabel Label1;
    QLabel Label2;
    MaskEdit EdtCNPJ;
    QLineEdit EdtLoginFarma;
    QLineEdit EdtSenhaFarma;
    MaskEdit EdtCPFVendedor;
    QLineEdit EdtSenhaVendedor;
    QGroupBox GroupBox4;
    QCheckBox CheckBox2;
    QCheckBox CheckBox3;
    QCheckBox CheckBox4;
    QCheckBox CheckBox5;
    QCheckBox CheckBox6;
    QCheckBox CheckBox1;

    // The phases of the test transaction and the station identification.
    bool Autorizacao(const std::string& login, const std::string& senha, const std::string& usuariovendedor,
                     const std::string& senhavendedor, std::int32_t solicitacao, const std::string& autorizacao,
                     std::int32_t numerocupomfiscal);
    bool ConfirmaRecebimento(const std::string& login, const std::string& senha, const std::string& usuariovendedor,
                             const std::string& senhavendedor, const std::string& autorizacao,
                             std::int32_t numerocupomfiscal);
    bool PreAutorizacaoFarmaciaPopular(const std::string& Login, const std::string& Senha,
                                       const std::string& LoginVendedor, const std::string& SenhaVendedor,
                                       soap::TDateTime dataprescricao, std::int32_t solicitacaofarmacia,
                                       const std::string& cnpj, const std::string& cpf, const std::string& crm,
                                       const std::string& UFcrm);
    std::string ExtraiDNAEstacao(const std::string& CNPJ, const std::string& CPF, const std::string& CRM,
                                 const std::string& UF, const std::string& DataPrescricao);
    bool ExtornoFarmaciaPopular(const std::string& login, const std::string& senha, const std::string& usuariovendedor,
                                const std::string& senhavendedor);
    std::string ExtraiNumero(std::string_view texto) const;

    // Event handlers; the sender is not used.
    void BitBtn1Click(QObject* Sender);
    void RadioButton1Click(QObject* Sender);
    void RadioButton11Click(QObject* Sender);
    void FormCreate(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class FrmQuintaroTestPeer;
    struct RunAbandoned {};

    void BuildControls();
    void ConnectHandlers();
    // The one place where an error becomes the application's error box.
    void ReportErrors(const std::function<void()>& action);
    void RunButtonClicked();
    void CloseIfAsked();
    void MaskedFieldRefusedExit();

    // The run sequence.
    bool RunTest();
    void SaveTypedFields();
    void ShowStatus(const std::string& text);
    void ProcessMessages();
    void CountDown();
    PhaseEnvironment PhaseEnv();

    Seams seams_;
    bool centred_ = false;
    bool running_ = false;
    // Set when the window was asked to close during a run, or the run
    // succeeded: the window closes as soon as the run has ended.
    bool closeAfterRun_ = false;

    // Run state, kept from run to run until written again.
    Currency valorsubsidiadopaciente;
    Currency valorsubsidiadogoverno;
    Currency quantautorizada;
    std::string NumAutorizacao;
    std::string CodBarras;
    std::string CPFPaciente;
    std::int32_t NumSolicitacao = 0;
    std::int32_t NumCupomFiscal = 0;
};

} // namespace quintaro
