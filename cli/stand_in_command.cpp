/*
 * Serves the test authorizer until a signal stops it. ServeStandIn gathers options, accounts and
 * report files first, so that what is missing or cannot be opened ends the command before a server
 * exists; a worker thread then owns the server while the calling thread waits for signals. A
 * signal raises StopRequest, and the worker wakes, takes the server down and only then writes the
 * JUnit report from ServedCalls. The callbacks given to the server point at locals of ServeStandIn
 * and at its streams, which must outlive it.
 */
#include "cli/stand_in_command.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/wipe.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_location.h"
#include "core/text/digits.h"
#include "cli/call_journal.h"
#include "cli/codes_table.h"
#include "cli/exit_codes.h"
#include "cli/junit_report.h"
#include "cli/report_file.h"
#include "cli/shell_word.h"
#include "cli/worker_thread.h"
#include "standin/stand_in.h"

namespace quintaro::cli {
namespace {

// The accounts the stand-in accepts, each taken as run takes the field.
// Written into accepted in place: a short text moved from one string to
// another would leave its bytes behind in the first.
void TakeAccounts(const StandInCommandOptions& options, EnvironmentPasswords& environment,
                  const Interrupts& interrupts, standin::Accounts& accepted)
{
    Credentials fields = LoadSavedFields(SettingsPath());
    if (options.pharmacyLogin) fields.pharmacyLogin = *options.pharmacyLogin;
    if (options.sellerCpf) fields.sellerCpf = *options.sellerCpf;
    // A login made of spaces counts as missing. The seller's CPF has no such check: left empty, it
    // stands for any.
    if (fields.pharmacyLogin.find_first_not_of(' ') == std::string::npos)
        throw UsageError("falta o login da farmácia que o autorizador aceita: informe --login (ou grave-o no "
                         "Quintaro.ini)");
    CompletePasswords(fields, environment, interrupts);
    accepted.pharmacyLogin = fields.pharmacyLogin;
    accepted.pharmacyPassword = fields.pharmacyPassword;
    accepted.sellerPassword = fields.sellerPassword;
    // Punctuation goes, so 111.222.333-44 is kept as 11122233344.
    accepted.sellerCpf = DigitsOf(fields.sellerCpf);
}

// For the certificate, database, scenario and exchange folder, an empty option is not copied, so
// that StandInOptions keeps its own default.
standin::StandInOptions StandInOptionsOf(const StandInCommandOptions& options, std::ostream& calls,
                                         std::ostream& progress)
{
    standin::StandInOptions served;
    served.address = options.address;
    served.port = options.port;
    served.tlsVersions = options.tlsVersions;
    served.extraNames = options.names;
    if (!options.certificate.empty()) {
        served.certificate = options.certificate;
        served.key = options.key;
    }
    if (!options.database.empty()) served.database = options.database;
    if (!options.scenario.empty()) served.scenario = options.scenario;
    if (!options.exchangeFolder.empty()) served.exchangeFolder = options.exchangeFolder;
    if (options.tolerant) served.reading = authorizer::Strictness::Lenient;
    served.onCallLine = [&calls](std::string_view line) { calls << line << '\n' << std::flush; };
    served.maxConnections = options.maxConnections;
    served.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    served.onConnectionRefused = [&progress](std::string_view line) { progress << line << std::endl; };
    return served;
}

// sellerCpf: its digits; empty: any.
void Announce(const standin::StandIn& server, const std::string& login, const std::string& sellerCpf,
              std::ostream& progress)
{
    const std::string url = ShellWord(server.Url());
    const std::string ca = ShellWord(server.CaFile().string());
    progress << "Autorizador de teste em " << server.Url() << "\n"
             << "Autoridade (CA) em que o cliente deve confiar: " << server.CaFile().string() << "\n"
             << "Aceita o login da farmácia " << login << " e "
             << (sellerCpf.empty() ? "qualquer CPF de vendedor válido" : "o CPF do vendedor " + sellerCpf)
             << ", com as senhas dadas\n"
             << "Para testar contra ele:\n"
             << "  quintaro-cli run --endpoint " << url << " --ca-file " << ca << "\n"
             << "  quintaro --endpoint " << url << " --ca-file " << ca << "\n"
             << "Uma linha por chamada na saída padrão. Ctrl-C ou SIGTERM o encerra.\n"
             << std::flush;
}

// The calls served, for the report written when the stand-in stops.
class ServedCalls {
public:
    void Add(const standin::ServedCall& call)
    {
        // Built before the lock is taken, so that other threads wait only for the push.
        // Milliseconds are cut, not rounded: a call of 1999 microseconds counts as 1.
        ReportedCall reported{call.received,
                              std::chrono::duration_cast<std::chrono::milliseconds>(call.duration), call.summary};
        // Dropped so that a long session does not keep the text of every request in memory.
        reported.summary.recordedRequest.clear();
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(reported));
    }
    std::vector<ReportedCall> Taken()
    {
        const std::lock_guard lock(mutex_);
        // Empties the list, so this is meant to be called once, after the last Add.
        return std::move(calls_);
    }

private:
    std::mutex mutex_;
    std::vector<ReportedCall> calls_;
};

// Raised once, from any thread; waited for on another.
class StopRequest {
public:
    void Raise()
    {
        {
            const std::lock_guard lock(mutex_);
            // Set under the mutex: otherwise a waiter that had just seen false but was not yet
            // asleep would miss the notification.
            raised_ = true;
        }
        raisedChanged_.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(mutex_);
        // The condition also covers a Raise that came before Wait, and wake-ups without a cause.
        raisedChanged_.wait(lock, [this] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable raisedChanged_;
    bool raised_ = false;
};

} // namespace

int ServeStandIn(const StandInCommandOptions& options, EnvironmentPasswords& environment,
                 const Interrupts& interrupts, std::ostream& calls, std::ostream& progress)
{
    // Listing the codes needs no accounts, so this comes before any password is asked for.
    if (options.listCodes) {
        calls << CodesTable() << std::flush;
        return kExitApproved;
    }
    standin::StandInOptions served = StandInOptionsOf(options, calls, progress);
    TakeAccounts(options, environment, interrupts, served.accounts);
    // Copied now, because served is moved into the server before Announce needs them.
    const std::string login = served.accounts.pharmacyLogin;
    const std::string sellerCpf = served.accounts.sellerCpf;
    // Opened before the stand-in serves: one that cannot be written stops it.
    std::optional<ReportFile> journal;
    // The journal grows from one session to the next, while the JUnit file is started anew each
    // time.
    if (!options.journal.empty()) journal.emplace(options.journal, ReportFile::Mode::Append);
    std::optional<ReportFile> junit;
    if (!options.junit.empty()) junit.emplace(options.junit, ReportFile::Mode::Replace);
    ServedCalls reported;
    if (journal || junit) {
        served.onCall = [&](const standin::ServedCall& call) {
            if (junit) reported.Add(call);
            if (!journal) return;
            try {
                // A failed write is told on progress and the call goes on; the exception is kept
                // from the server that made the callback.
                journal->Write(JournalLine(call));
            } catch (const std::exception& e) {
                progress << e.what() << '\n' << std::flush;
            }
        };
    }

    // The server lives on a worker, so that the first signal stops it and
    // this thread can still take a second one, which ends the process at
    // once should a call in flight take long.
    StopRequest stop;
    WorkerThread<int> serving(
        [&] {
            const auto wipePasswords = [&served] {
                text::Wipe(served.accounts.pharmacyPassword);
                text::Wipe(served.accounts.sellerPassword);
            };
            std::optional<standin::StandIn> server;
            try {
                server.emplace(std::move(served));
            } catch (...) {
                // A failed start may leave the passwords in served, whether or not the move had
                // begun.
                wipePasswords();
                throw;
            }
            // What the move left behind.
            wipePasswords();
            Announce(*server, login, sellerCpf, progress);
            stop.Wait();
            progress << "Encerrando depois das chamadas em andamento...\n" << std::flush;
            // The server has to be gone before Taken is called, or a call still ending would be
            // left out of the report.
            server.reset();
            if (junit) junit->Write(JUnitOfStandIn(reported.Taken()));
            return kExitApproved;
        },
        [&stop] { stop.Raise(); });
    // The signal's number is not used: being stopped by one is the normal end here, and the status
    // is that of an approved run.
    serving.WaitHandlingSignals(interrupts);
    return serving.Join();
}

} // namespace quintaro::cli
