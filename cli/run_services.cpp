/*
 * Turns the command's options into what the engine works with: RunServices, made of callbacks and
 * service settings, and RunChoices, the test data. The callbacks own what they capture, by value
 * or through the shared fields, so they stay valid after TerminalRunServices returns.
 */
#include "cli/run_services.h"

#include "core/run/station_tool.h"
#include "core/run/test_catalog.h"

namespace quintaro::cli {

using base::AbortSignal;

RunServices TerminalRunServices(const RunOptions& options, std::shared_ptr<const Credentials> fields,
                                const std::string& settingsPath, const std::string& programFolder)
{
    RunServices services;
    if (options.save) services.saveFields = [settingsPath, fields] { SaveFields(settingsPath, *fields); };
    // Each phase gets its own copy, wiped when the phase is done with it.
    services.readFields = [fields](const AbortSignal&) { return Credentials(*fields); };
    services.service = ServiceOperations();
    services.serviceOptions.homologation = !options.production;
    services.environment = options.production ? Environment::Production : Environment::Homologation;
    services.serviceOptions.address = options.endpoint;
    services.serviceOptions.caFile = options.caFile;
    // The folders are worked out once, here, and not at each extraction.
    services.stationDna = [folders = StationToolFolders(programFolder, settingsPath)](
                              const StationDnaQuery& query, const AbortSignal& abort, const StationToolStatus& status) {
        return ExtractStationDna(folders, query, &abort, {}, status);
    };
    services.sleep = [](std::chrono::milliseconds duration, const AbortSignal& abort) { abort.Sleep(duration); };
    return services;
}

RunChoices ChoicesOf(const RunOptions& options)
{
    RunChoices choices;
    // The options count from 1 and the tables from 0: buyer 1 reads index 0. A buyer of 0 would
    // wrap to the largest size_t, which at() rejects by throwing.
    choices.buyerCpf = std::string(kTestBuyerCpfs.at(static_cast<std::size_t>(options.buyer - 1)));
    choices.barcode = std::string(BarcodeOf(kTestMedicineCaptions.at(static_cast<std::size_t>(options.medicine - 1))));
    choices.tlsVersions = options.tlsVersions;
    choices.sendTimeOfDay = options.sendTimeOfDay;
    return choices;
}

} // namespace quintaro::cli
