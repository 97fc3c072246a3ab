#include "window/run_destination.h"

#include "core/run/trial_station_dna.h"

namespace quintaro {

void PointRuns(MainWindow::Seams& seams, const WindowStart& start, const standin::TrialStandIn* local)
{
    if (!start.endpoint.empty()) seams.serviceOptions.address = start.endpoint;
    if (!start.caFile.empty()) seams.serviceOptions.caFile = start.caFile;
    if (!local) return;
    seams.environment = Environment::Local;
    seams.scenarioLine = [local] { return local->ScenarioLineOfLastCall(); };
    seams.serviceOptions.address = local->Url();
    seams.serviceOptions.caFile = local->CaFile().string();
    const standin::TrialPharmacy& trial = standin::Trial();
    seams.givenFields = Credentials{trial.cnpj, trial.accounts.pharmacyLogin, trial.accounts.pharmacyPassword,
                                    trial.sellerCpf, trial.accounts.sellerPassword};
    // The seams are the window's own: the folders are read when the tool is wanted.
    seams.stationDna = [&seams](const StationDnaQuery& query, const base::AbortSignal& abort,
                                const StationToolStatus& status) {
        // seams is held by reference: the object passed in must outlive this callback, and a copy
        // of it would still read the original's folders.
        return TrialStationDna(StationToolFolders(seams.programFolder, seams.settingsPath), query, &abort, status);
    };
}

std::string DestinationText(const WindowStart& start, const standin::TrialStandIn* local)
{
    if (local) return "Autorizador local: " + local->Url();
    return start.endpoint.empty() ? std::string() : "Serviço: " + start.endpoint;
}

} // namespace quintaro
