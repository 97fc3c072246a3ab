// The test window: it collects the test data and the choices, starts the run
// engine on a worker thread, and shows what the run reports. It never waits
// for the run itself.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "base/tls_versions.h"
#include "core/run/run_engine.h"
#include "window/masked_field.h"
#include "window/message_boxes.h"

namespace quintaro {

class RunTask;
class RunTranscript;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // What the window reaches outside itself. The constructor fills in the
    // real ones; tests replace them to drive a run headless and at once.
    struct Seams {
        // A modal box with the text and one OK button; a refusal's also
        // says where the run's record is.
        std::function<void(const std::string& text, const BoxExtras& extras)> showMessage;
        // The application's error box, given its final text and, for a run's
        // failure, what it means (informative text) and the service's whole
        // reason and the record's path (details).
        std::function<void(const std::string& text, const BoxExtras& extras)> showError;
        std::function<void()> beep;
        std::string settingsPath;
        // Where the station tool lives: the program's folder.
        std::string programFolder;
        // Where each run's transcript goes.
        std::string transcriptFolder;
        // What the run uses; these run on the run's worker thread.
        ServiceCalls service;
        authorizer::ServiceOptions serviceOptions;
        std::function<void(std::chrono::milliseconds, const base::AbortSignal&)> sleep;
        StationDnaSource stationDna;
        // The fields to show instead of the settings file's; with them, a
        // run saves nothing (a trial's never go over the user's).
        std::optional<Credentials> givenFields;
        // Where the runs register their sale: a local trial's leaves nothing.
        Environment environment = Environment::Homologation;
        std::function<int()> scenarioLine;  // a local trial's, as RunServices has it
    };

    // Builds the controls, then loads the saved fields. replaceSeams, when
    // given, may change the seams before the settings file is read.
    explicit MainWindow(const std::function<void(Seams&)>& replaceSeams = {});
    ~MainWindow() override;

    bool RunInProgress() const { return task_ != nullptr; }

    // The controls; a child is declared after its parent.
    QGroupBox buyerGroup;
    QRadioButton buyerChoice1;
    QRadioButton buyerChoice2;
    QRadioButton buyerChoice3;
    QRadioButton buyerChoice4;
    QRadioButton buyerChoice5;
    QGroupBox medicineGroup;
    QRadioButton medicineChoice1;
    QRadioButton medicineChoice2;
    QRadioButton medicineChoice3;
    QRadioButton medicineChoice4;
    QRadioButton medicineChoice5;
    QPushButton runButton;
    QLabel statusBar;
    QGroupBox pharmacyGroup;
    QLabel cnpjLabel;
    QLabel pharmacyLoginLabel;
    QLabel pharmacyPasswordLabel;
    QLabel sellerCpfLabel;
    QLabel sellerPasswordLabel;
    MaskedField cnpjEdit;
    QLineEdit pharmacyLoginEdit;
    QLineEdit pharmacyPasswordEdit;
    MaskedField sellerCpfEdit;
    QLineEdit sellerPasswordEdit;
    QGroupBox tlsGroup;
    QCheckBox ssl2Box;
    QCheckBox ssl3Box;
    QCheckBox tls10Box;
    QCheckBox tls11Box;
    QCheckBox tls12Box;
    QCheckBox timeOfDayBox;

signals:
    // A run has ended, whatever its outcome, and what it reported was shown.
    void runEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class MainWindowTestPeer;
    friend class WindowRunReporter;

    void BuildControls();
    // The TLS boxes of a window, one per tls::kBoxedVersions, in its order.
    template <class Window>
    static auto TlsBoxes(Window& window)
    {
        const std::array boxes{&window.ssl2Box, &window.ssl3Box, &window.tls10Box, &window.tls11Box, &window.tls12Box};
        static_assert(std::tuple_size_v<decltype(boxes)> == std::size(tls::kBoxedVersions));
        return boxes;
    }
    void ConnectHandlers();
    void LoadSavedFields();
    void BuyerChosen();
    void MedicineChosen();
    // The one place where an error becomes the application's error box.
    void ReportErrors(const std::function<void()>& action, const BoxExtras& extras = {});
    void RunButtonClicked();
    void MaskedFieldRefusedExit();

    // The run.
    void StartRun();
    RunChoices Choices() const;
    Credentials CurrentFields() const;
    // Called on the worker: asks the window for the fields and waits.
    Credentials RequestFields(const base::AbortSignal& abort);
    // Shows one thing the run reported. Reports are shown one at a time, in
    // order: one that comes while a box is open waits for it to close.
    void ShowReport(std::function<void()> show);
    void RunFinished(const std::string& recordPath, const std::string& transcriptProblem);
    // Phase 4 alone, for what a stopped run left open, once no run is going.
    void ReverseWhenFree(const OpenAuthorization& open);
    void StartReversal();
    // What every run of the window reaches, and what it does at its end.
    RunServices Services() const;
    static std::function<std::string()> RecordPath(const std::shared_ptr<const RunTranscript>& transcript);
    std::function<void(const RunOutcome&)> WhenEnded(const std::shared_ptr<RunTranscript>& transcript);

    Seams seams_;
    bool centred_ = false;
    bool closing_ = false;
    std::unique_ptr<RunTask> task_;
    std::optional<OpenAuthorization> pendingReversal_;  // asked for while a run was ending
    std::deque<std::function<void()>> reports_;
    bool showingReports_ = false;

    // The choices, kept as the choice buttons set them.
    std::string buyerCpf_;
    std::string barcode_;
};

} // namespace quintaro
