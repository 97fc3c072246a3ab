#include "window/local_authorizer.h"

#include "core/run/trial_station_dna.h"

namespace quintaro {

void UseLocalAuthorizer(MainWindow::Seams& seams, const standin::TrialStandIn& local)
{
    seams.serviceOptions.address = local.Url();
    seams.serviceOptions.caFile = local.CaFile().string();
    const standin::TrialPharmacy& trial = standin::Trial();
    seams.givenFields = Credentials{trial.cnpj, trial.accounts.pharmacyLogin, trial.accounts.pharmacyPassword,
                                    trial.accounts.sellerCpf, trial.accounts.sellerPassword};
    // The seams are the window's own: the folders are read when the tool is wanted.
    seams.stationDna = [&seams](const StationDnaQuery& query, const authorizer::AbortSignal& abort) {
        return TrialStationDna(StationToolFolders(seams.programFolder, seams.settingsPath), query, &abort);
    };
}

} // namespace quintaro
