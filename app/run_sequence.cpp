// The test run behind the button "Executar o Teste": save the typed fields,
// draw the numbers, call the four phases in order with the status texts and
// the countdowns between them, and stop at the first refusal.
#include "app/frm_quintaro.h"

#include "app/core/request_number.h"
#include "app/core/settings_file.h"
#include "app/core/wipe.h"

namespace quintaro {
namespace {

// The four credentials every phase receives, read from the window at the
// moment of its call, so a change made during a countdown reaches it.
struct Credentials {
    explicit Credentials(const TFrmQuintaro& window)
        : login(window.EdtLoginFarma.text().toStdString()),
          senha(window.EdtSenhaFarma.text().toStdString()),
          loginVendedor(window.ExtraiNumero(window.EdtCPFVendedor.Text())),
          senhaVendedor(window.EdtSenhaVendedor.text().toStdString())
    {
    }

    std::string login;
    std::string senha;
    std::string loginVendedor;
    std::string senhaVendedor;
    ScopedWipe wipe{&senha, &senhaVendedor};
};

// Sets a flag for the life of the scope.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

const char* const kCrm = "12349";
const char* const kUfCrm = "MG";

} // namespace

void TFrmQuintaro::BitBtn1Click(QObject*)
{
    // The button stays enabled during a run; a press dispatched while the
    // run waits at a message point must not start a run inside the run.
    if (running_) return;
    {
        const ScopedFlag running(running_);
        try {
            if (RunTest()) closeAfterRun_ = true;
        } catch (const RunAbandoned&) {
            // The window was asked to close during the run.
        }
    }
    CloseIfAsked();
}

bool TFrmQuintaro::RunTest()
{
    SaveTypedFields();
    NumSolicitacao = DrawRequestNumber();
    NumCupomFiscal = DrawRequestNumber();

    ShowStatus("Enviando Solicitação");
    {
        Credentials c(*this);
        if (!seams_.PreAutorizacaoFarmaciaPopular(c.login, c.senha, c.loginVendedor, c.senhaVendedor, soap::Today(),
                                                  NumSolicitacao, ExtraiNumero(EdtCNPJ.Text()),
                                                  ExtraiNumero(CPFPaciente), kCrm, kUfCrm)) {
            ShowStatus("Solicitação Reprovada");
            return false;
        }
    }
    ShowStatus("Solicitação Aprovada");
    CountDown();

    {
        Credentials c(*this);
        if (!seams_.Autorizacao(c.login, c.senha, c.loginVendedor, c.senhaVendedor, NumSolicitacao, NumAutorizacao,
                                NumCupomFiscal)) {
            ShowStatus("Autorização Reprovada");
            return false;
        }
    }
    ShowStatus("Autorização Aprovada");
    CountDown();

    {
        Credentials c(*this);
        if (!seams_.ConfirmaRecebimento(c.login, c.senha, c.loginVendedor, c.senhaVendedor, NumAutorizacao,
                                        NumCupomFiscal)) {
            ShowStatus("Falha na Confirmação da Autorização");
            return false;
        }
    }
    ShowStatus("Confirmação da Autorização Aprovada");
    CountDown();

    {
        Credentials c(*this);
        if (!seams_.ExtornoFarmaciaPopular(c.login, c.senha, c.loginVendedor, c.senhaVendedor)) {
            ShowStatus("Falha no Extorno");
            return false;
        }
    }
    ShowStatus("Extorno Aprovado");
    seams_.showMessage("Teste realizado com sucesso!!!");
    return true; // the window closes once the run has ended
}

void TFrmQuintaro::SaveTypedFields()
{
    // The passwords are wiped when `fields` goes.
    const SavedFields fields{EdtCNPJ.Text(), EdtLoginFarma.text().toStdString(),
                             EdtSenhaFarma.text().toStdString(), EdtCPFVendedor.Text(),
                             EdtSenhaVendedor.text().toStdString()};
    SaveFields(seams_.settingsPath, fields);
}

void TFrmQuintaro::ShowStatus(const std::string& text)
{
    StatusBar1.setText(QString::fromStdString(text));
    ProcessMessages();
}

void TFrmQuintaro::ProcessMessages()
{
    seams_.processMessages();
    if (closeAfterRun_) throw RunAbandoned{};
}

void TFrmQuintaro::CountDown()
{
    for (int step = 0; step <= 5; ++step) {
        StatusBar1.setText(QString::fromStdString("Aguardando " + std::to_string(5 - step) +
                                                  " segundos para a próxima fase..."));
        ProcessMessages();
        seams_.sleep(1000);
    }
}

} // namespace quintaro
