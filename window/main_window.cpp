#include "window/main_window.h"

#include <string.h>  // explicit_bzero

#include <future>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QStyle>

#include "core/report/error_text.h"
#include "core/report/run_transcript.h"
#include "core/report/support_report.h"
#include "core/settings/program_path.h"
#include "core/settings/settings_file.h"
#include "window/message_boxes.h"
#include "window/run_task.h"

namespace quintaro {
namespace {

// A password field's text as UTF-8, leaving no other copy behind than the
// field's own.
std::string PasswordText(const QLineEdit& field)
{
    QByteArray utf8 = field.text().toUtf8();
    std::string text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    explicit_bzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return text;
}

} // namespace

using base::AbortSignal;

// Hands what the run reports, on its worker, to the window's thread, where
// the window shows it in the order it was reported.
class WindowRunReporter : public RunObserver {
public:
    WindowRunReporter(MainWindow& window, std::shared_ptr<RunTranscript> transcript,
                      std::shared_ptr<SupportRecorder> support, SupportFacts destination)
        : window_(window), transcript_(std::move(transcript)), support_(std::move(support)),
          destination_(std::move(destination))
    {
    }

    void StatusChanged(const std::string& text) override
    {
        Post([text](MainWindow& w) { w.statusBar.setText(QString::fromStdString(text)); });
    }
    void CountdownStep(int, const std::string& text) override { StatusChanged(text); }
    // Comes just before Refused or Failed, on the same thread.
    void FailureReported(const FailureReport& report) override { report_ = report; }
    void Granted(const OpenAuthorization& open) override { granted_ = open.authorization; }
    // The box's text is the sentence that names the phase; under it the
    // fixed text (the service's message) and, shown without a click, what
    // it means and what the run left; behind the button, the record.
    void Refused(Phase, const std::string& message) override
    {
        BoxExtras extras = Extras(transcript_->Masked(message));
        extras.supportReport = SupportReportOf(message, report_.recordPath, true);
        Post([headline = report_.headline, extras](MainWindow& w) { w.seams_.showMessage(headline, extras); });
    }
    void Succeeded(const std::string& message) override
    {
        const std::string path =
            transcript_->File().Problem().empty() ? transcript_->File().Path().string() : std::string();
        BoxExtras extras;
        extras.informative = "A autorização " + granted_ +
                             " foi concedida, confirmada e estornada: as quatro fases passaram e nada ficou "
                             "registrado para a farmácia.\n" +
                             RecordLine(path) + "\nA janela se fecha quando esta caixa for fechada.";
        extras.details = RecordLine(path);
        extras.supportReport = SupportReportOf(message, path, false);
        Post([message, extras](MainWindow& w) {
            w.seams_.showMessage(message, extras);
            w.close();
        });
    }
    void Failed(Phase, const std::exception_ptr& error) override
    {
        // The error's text may quote the reply, and the reply a password.
        BoxExtras extras = Extras(transcript_->Masked(ErrorBoxText(error)));
        extras.supportReport = SupportReportOf(ErrorBoxText(error), report_.recordPath, true);
        Post([headline = report_.headline, extras](MainWindow& w) { w.seams_.showError(headline, extras); });
    }

    // Under the sentence: the system's own text, then what the failure means
    // and the first lines of the service's own reason, then what the run
    // left open; behind the button, the whole reason and the record's path.
    BoxExtras Extras(const std::string& fixedText) const
    {
        BoxExtras extras;
        extras.fixedText = fixedText;
        extras.informative = report_.explanation;
        if (!report_.serviceReason.empty()) {
            extras.informative += "\n\n" + std::string(kServiceReasonLabel) + FirstLinesOf(report_.serviceReason);
            extras.details = kServiceReasonLabel + report_.serviceReason + "\n\n";
        }
        if (!report_.toolErrorOutput.empty())
            extras.details += std::string(kToolErrorOutputLabel) + "\n" + report_.toolErrorOutput + "\n\n";
        if (report_.unreversed) extras.informative += "\n\n" + report_.unreversedExplanation;
        extras.details += RecordLine(report_.recordPath);
        OfferReversal(extras);
        return extras;
    }

    // The box of a run that left its authorization open offers to reverse
    // it; a local trial's went with its stand-in.
    void OfferReversal(BoxExtras& extras) const
    {
        if (!report_.unreversed || report_.unreversed->environment == Environment::Local) return;
        extras.actionCaption = "Estornar a autorização " + report_.unreversed->authorization;
        extras.action = [window = &window_, open = *report_.unreversed] { window->ReverseWhenFree(open); };
    }

    // What "Copiar relatório" copies: the run as it ended, every password
    // masked. Its facts go to the end of the record too, for quintaro-cli
    // relatorio.
    std::string SupportReportOf(const std::string& message, const std::string& recordPath, bool failed) const
    {
        SupportFacts facts = support_->Facts(destination_);
        facts.machine = ThisMachine(ApplicationTitle());
        facts.message = message;
        if (failed) facts.failure = report_;
        facts.recordPath = recordPath;
        transcript_->FactsKept(facts);
        return transcript_->Masked(SupportReport(facts));
    }

    static std::string RecordLine(const std::string& path)
    {
        return path.empty() ? std::string("O registro do teste não pôde ser gravado.") : "Registro do teste: " + path;
    }

    void Post(std::function<void(MainWindow&)> show)
    {
        MainWindow* window = &window_;
        // The window is the context: should it be gone, nothing is shown.
        QMetaObject::invokeMethod(
            window, [window, show = std::move(show)] { window->ShowReport([window, show] { show(*window); }); },
            Qt::QueuedConnection);
    }

private:
    MainWindow& window_;
    std::shared_ptr<RunTranscript> transcript_;  // it keeps the report's facts at the end
    std::shared_ptr<SupportRecorder> support_;
    SupportFacts destination_;
    FailureReport report_;
    std::string granted_;  // the authorization phase 1 was granted
};

namespace {

// Everything a run of the window reports to: the transcript first (an
// error's box reads what it kept), the calls for the support report, then
// the window.
RunObservers WindowRunObservers(MainWindow& window, const std::shared_ptr<RunTranscript>& transcript,
                                const RunServices& services)
{
    auto support = std::make_shared<SupportRecorder>();
    return {transcript, support, std::make_shared<WindowRunReporter>(window, transcript, support, DestinationOf(services))};
}

} // namespace

MainWindow::MainWindow(const std::function<void(Seams&)>& replaceSeams)
{
    seams_.showMessage = ShowMessage;
    seams_.showError = ShowErrorBox;
    seams_.beep = QApplication::beep;
    seams_.settingsPath = SettingsPath();
    seams_.programFolder = ProgramFolder();
    seams_.transcriptFolder = TranscriptFolder().string();
    seams_.service = ServiceOperations();
    seams_.sleep = [](std::chrono::milliseconds duration, const AbortSignal& abort) { abort.Sleep(duration); };
    // Reads the folders when called, so that replaced ones count.
    seams_.stationDna = [this](const StationDnaQuery& query, const AbortSignal& abort, const StationToolStatus& status) {
        return ExtractStationDna(StationToolFolders(seams_.programFolder, seams_.settingsPath), query, &abort, {},
                                 status);
    };
    if (replaceSeams) replaceSeams(seams_);

    BuildControls();
    ConnectHandlers();
    BuyerChosen();
    MedicineChosen();
    ReportErrors([this] { LoadSavedFields(); });
}

// Aborts a run still going and waits for its worker.
MainWindow::~MainWindow() = default;

void MainWindow::ConnectHandlers()
{
    // A choice's handler runs when it becomes the selected one, so picking
    // the one already selected changes nothing.
    for (QRadioButton* buyer : {&buyerChoice1, &buyerChoice2, &buyerChoice3, &buyerChoice4, &buyerChoice5})
        connect(buyer, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked) BuyerChosen();
        });
    for (QRadioButton* medicine :
         {&medicineChoice1, &medicineChoice2, &medicineChoice3, &medicineChoice4, &medicineChoice5})
        connect(medicine, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked) MedicineChosen();
        });
    connect(&runButton, &QPushButton::clicked, this, &MainWindow::RunButtonClicked);
    connect(&cnpjEdit, &MaskedField::exitRefused, this, &MainWindow::MaskedFieldRefusedExit);
    connect(&sellerCpfEdit, &MaskedField::exitRefused, this, &MainWindow::MaskedFieldRefusedExit);
}

void MainWindow::LoadSavedFields()
{
    // The loaded passwords are wiped when `saved` goes.
    const Credentials saved = seams_.givenFields ? *seams_.givenFields : quintaro::LoadSavedFields(seams_.settingsPath);
    cnpjEdit.SetText(saved.cnpj);
    pharmacyLoginEdit.setText(QString::fromStdString(saved.pharmacyLogin));
    pharmacyPasswordEdit.setText(QString::fromStdString(saved.pharmacyPassword));
    sellerCpfEdit.SetText(saved.sellerCpf);
    sellerPasswordEdit.setText(QString::fromStdString(saved.sellerPassword));
}

void MainWindow::BuyerChosen()
{
    for (const QRadioButton* buyer : {&buyerChoice1, &buyerChoice2, &buyerChoice3, &buyerChoice4, &buyerChoice5})
        if (buyer->isChecked()) buyerCpf_ = buyer->text().toStdString();
}

void MainWindow::MedicineChosen()
{
    for (const QRadioButton* medicine :
         {&medicineChoice1, &medicineChoice2, &medicineChoice3, &medicineChoice4, &medicineChoice5})
        if (medicine->isChecked()) barcode_ = medicine->text().toStdString();
    // The caption starts with the 13-digit barcode; the description follows.
    if (barcode_.size() > 13) barcode_.resize(13);
}

void MainWindow::ReportErrors(const std::function<void()>& action, const BoxExtras& extras)
{
    try {
        action();
    } catch (...) {
        seams_.showError(ErrorBoxText(std::current_exception()), extras);
    }
}

void MainWindow::RunButtonClicked()
{
    // A click on the button while a masked field refused to let the focus
    // go (the focus went back to the field) is no press of the button.
    if (const auto* field = qobject_cast<const MaskedField*>(QApplication::focusWidget());
        field && field->RefusesExit())
        return;
    // The button stays enabled during a run; a second press is ignored.
    if (task_ || closing_) return;
    ReportErrors([this] { StartRun(); });
}

void MainWindow::StartRun()
{
    // The fields as they are at the press are what the run saves; the
    // passwords are wiped when the last copy goes.
    const auto saved = std::make_shared<const Credentials>(CurrentFields());

    RunServices services = Services();
    if (!seams_.givenFields) services.saveFields = [path = seams_.settingsPath, saved] { SaveFields(path, *saved); };
    services.readFields = [this](const AbortSignal& abort) { return RequestFields(abort); };

    const RunChoices choices = Choices();
    auto transcript = std::make_shared<RunTranscript>(
        TranscriptFile::InFolder(seams_.transcriptFolder, std::chrono::system_clock::now()), ApplicationTitle(),
        choices, DestinationOf(services), *saved);
    services.recordPath = RecordPath(transcript);

    RunObservers observers = WindowRunObservers(*this, transcript, services);
    task_ = std::make_unique<RunTask>(std::move(services), std::move(observers), choices,
                                      WhenEnded(transcript));
}

void MainWindow::ReverseWhenFree(const OpenAuthorization& open)
{
    if (closing_) return;
    // The run that left it may still be winding down: its end starts this.
    pendingReversal_ = open;
    if (!task_) StartReversal();
}

void MainWindow::StartReversal()
{
    const OpenAuthorization open = *std::exchange(pendingReversal_, std::nullopt);
    RunServices services = Services();
    // The CNPJ phase 1 sent, whatever the field holds now.
    services.readFields = [this, cnpj = open.cnpj](const AbortSignal& abort) {
        Credentials fields = RequestFields(abort);
        fields.cnpj = cnpj;
        return fields;
    };
    auto transcript = std::make_shared<RunTranscript>(
        TranscriptFile::InFolder(seams_.transcriptFolder, std::chrono::system_clock::now()), open,
        ApplicationTitle(), DestinationOf(services));
    services.recordPath = RecordPath(transcript);
    RunObservers observers = WindowRunObservers(*this, transcript, services);
    task_ = std::make_unique<RunTask>(std::move(services), std::move(observers), open,
                                      WhenEnded(transcript));
}

RunServices MainWindow::Services() const
{
    RunServices services;
    services.service = seams_.service;
    services.serviceOptions = seams_.serviceOptions;
    services.stationDna = seams_.stationDna;
    services.sleep = seams_.sleep;
    services.frontEnd = FrontEnd::Window;
    services.environment = seams_.environment;
    services.scenarioLine = seams_.scenarioLine;
    return services;
}

std::function<std::string()> MainWindow::RecordPath(const std::shared_ptr<const RunTranscript>& transcript)
{
    return [file = std::weak_ptr<const RunTranscript>(transcript)] {
        const auto kept = file.lock();
        return kept && kept->File().Problem().empty() ? kept->File().Path().string() : std::string();
    };
}

std::function<void(const RunOutcome&)> MainWindow::WhenEnded(const std::shared_ptr<RunTranscript>& transcript)
{
    return [this, transcript](const RunOutcome& outcome) {
        transcript->RunEnded(outcome);
        QMetaObject::invokeMethod(
            this,
            [this, path = transcript->File().Path().string(), problem = transcript->File().Problem()] {
                ShowReport([this, path, problem] { RunFinished(path, problem); });
            },
            Qt::QueuedConnection);
    };
}

RunChoices MainWindow::Choices() const
{
    RunChoices choices;
    choices.buyerCpf = buyerCpf_;
    choices.barcode = barcode_;
    const auto boxes = TlsBoxes(*this);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i]->isChecked()) choices.tlsVersions.Include(tls::kBoxedVersions[i]);
    choices.sendTimeOfDay = timeOfDayBox.isChecked();
    return choices;
}

Credentials MainWindow::CurrentFields() const
{
    return Credentials{cnpjEdit.Text(), pharmacyLoginEdit.text().toStdString(), PasswordText(pharmacyPasswordEdit),
                       sellerCpfEdit.Text(), PasswordText(sellerPasswordEdit)};
}

Credentials MainWindow::RequestFields(const AbortSignal& abort)
{
    // Widgets belong to the window's thread: the worker asks, the window
    // answers when it next handles its events.
    auto answer = std::make_shared<std::promise<Credentials>>();
    std::future<Credentials> fields = answer->get_future();
    QMetaObject::invokeMethod(
        this, [this, answer] { answer->set_value(CurrentFields()); }, Qt::QueuedConnection);
    // A window closing aborts the run, which ends this wait.
    constexpr std::chrono::milliseconds kAbortCheck{10};
    while (fields.wait_for(kAbortCheck) != std::future_status::ready) abort.ThrowIfRaised();
    return fields.get();
}

void MainWindow::ShowReport(std::function<void()> show)
{
    reports_.push_back(std::move(show));
    if (showingReports_) return;
    showingReports_ = true;
    while (!reports_.empty() && !closing_) {
        const std::function<void()> next = std::move(reports_.front());
        reports_.pop_front();
        next();
    }
    reports_.clear();
    showingReports_ = false;
}

void MainWindow::RunFinished(const std::string& recordPath, const std::string& transcriptProblem)
{
    task_.reset();
    // Where the run's record is, on hover; the run does not fail for it.
    statusBar.setToolTip(QString::fromStdString(
        transcriptProblem.empty() ? "Registro do teste: " + recordPath
                                  : "Não foi possível gravar o registro do teste: " + transcriptProblem));
    emit runEnded();
    // The reversal its box asked for while it was winding down.
    if (pendingReversal_ && !closing_) StartReversal();
}

void MainWindow::MaskedFieldRefusedExit()
{
    seams_.beep();
    // The box comes once the focus change that was refused has run its
    // course: shown from inside it, the box would take the mouse press that
    // triggered it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            BoxExtras extras;
            extras.fixedText = WithFullStop(kDigitsMissingMessage);
            seams_.showError(kDigitsMissingSentence, extras);
        },
        Qt::QueuedConnection);
}

void MainWindow::showEvent(QShowEvent* event)
{
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = this->screen())
            move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(), screen->geometry())
                     .topLeft());
    }
    QWidget::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A run still going is aborted: the call or wait in flight ends at once
    // and no further phase starts. Nothing it reports after this is shown.
    closing_ = true;
    task_.reset();
    QWidget::closeEvent(event);
}

} // namespace quintaro
