// The SQLite ledger as a test lab meets it: a stand-in restarted finds its
// authorizations, two stand-ins share one file, a file that is no ledger
// is refused, and a stand-in killed in the middle of its calls leaves a
// database that opens whole with every call it answered.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "base/owned_fd.h"
#include "tests/standin/contract_calls.h"
#include "tests/support/scoped_env.h"

// Handed to posix_spawn below, so the child process runs with the test's own environment.
extern char** environ;

namespace {

using namespace standintest;

// GoogleTest builds a new fixture for each test, so each has its own folder and starts with no
// database. Handlers made from Settings() within one test all open the same path.
class SqlitePersistence : public ::testing::Test {
protected:
    standin::ContractSettings Settings() const
    {
        standin::ContractSettings settings = TrialSettings();
        settings.database = database_;
        return settings;
    }

    // Must stay declared before database_, whose initializer calls folder_.path().
    testsupport::TempDir folder_;
    std::filesystem::path database_ = folder_.path() / "autorizador.db";
};

TEST_F(SqlitePersistence, AStandInRestartedGoesOnWhereItStopped)
{
    AutorizacaoDTO granted;
    {
        // The inner block destroys this handler before the second is made, so what the second one
        // knows can only have come from the file.
        const auto handler = standin::MakeContractHandler(Settings());
        granted = Call(*handler, PreAuthorization());
        EXPECT_EQ(Call(*handler, Confirmation(granted)).inAutorizacaoSolicitacao, "00A");
    }
    // It names pharmacies and buyers: the user's alone, whatever the umask.
    struct stat info{};
    ASSERT_EQ(::stat(database_.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type; 0600 is read and write for the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto restarted = standin::MakeContractHandler(Settings());
    EXPECT_EQ(Call(*restarted, Receipt(granted)).codigoRetorno, "00R");
    const AutorizacaoDTO next = Call(*restarted, PreAuthorization("4712"));
    EXPECT_EQ(next.inAutorizacaoSolicitacao, "00S");
    // Numbering must go on from the stored authorizations: starting again could give out a number
    // already used.
    EXPECT_NE(next.nuAutorizacao, granted.nuAutorizacao);
    const RetornoPesquisaDTO found = Call(*restarted, Search());
    // An ASSERT, because the next lines index the array. The two are the sale from before the
    // restart and the one after it, and the older is expected first. Its receipt date was set by
    // the Receipt call above.
    ASSERT_EQ(found.totalTransacoes, 2);
    EXPECT_EQ(found.arrItemPesquisaDTO[0]->nuAutorizacao, granted.nuAutorizacao);
    EXPECT_TRUE(found.arrItemPesquisaDTO[0]->dtRecebimento);
}

TEST_F(SqlitePersistence, TwoStandInsOnOneFileShareTheirAuthorizations)
{
    const auto first = standin::MakeContractHandler(Settings());
    const auto second = standin::MakeContractHandler(Settings());
    constexpr int kThreads = 4;
    constexpr int kSales = 15;
    std::vector<std::vector<std::string>> numbers(kThreads);
    {
        // The jthreads join when this block ends, so the numbers are complete before they are read
        // below.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Odd threads grant through the first handler and confirm through the second, even
                // ones the reverse. Every confirmation thus needs a row that the other handler
                // wrote.
                standin::CallHandler& grants = t % 2 ? *first : *second;
                standin::CallHandler& confirms = t % 2 ? *second : *first;
                for (int i = 0; i < kSales; ++i) {
                    // Gives each sale its own text: thread 3, sale 14 makes "314". Threads cannot
                    // overlap while kSales stays at or below 100.
                    const AutorizacaoDTO sale = Call(grants, PreAuthorization(std::to_string(t * 100 + i)));
                    EXPECT_EQ(Call(confirms, Confirmation(sale)).inAutorizacaoSolicitacao, "00A");
                    // No lock is needed: each thread appends only to its own inner vector, and the
                    // outer one was sized beforehand.
                    numbers[t].push_back(sale.nuAutorizacao);
                }
            });
    }
    std::set<std::string> distinct;
    for (const auto& some : numbers) distinct.insert(some.begin(), some.end());
    // 4 threads with 15 sales each make 60. A number given out twice would shrink the set.
    EXPECT_EQ(distinct.size(), std::size_t{kThreads * kSales});
    EXPECT_EQ(Call(*second, Search()).totalTransacoes, kThreads * kSales);
}

TEST_F(SqlitePersistence, AFileThatIsNoLedgerIsRefused)
{
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the handler opens it.
    std::ofstream(database_) << "isto não é um banco SQLite, só um texto qualquer com tamanho suficiente";
    try {
        standin::MakeContractHandler(Settings());
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(database_.string()), std::string::npos) << e.what();
    }

    std::filesystem::remove(database_);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(database_.c_str(), &other), SQLITE_OK);
    // Setting user_version makes SQLite write a real database file, so this case gets past the
    // format check and is refused for its version number, 7.
    sqlite3_exec(other, "PRAGMA user_version=7", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    try {
        standin::MakeContractHandler(Settings());
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("outra versão"), std::string::npos) << e.what();
    }

    standin::ContractSettings nowhere = Settings();
    // SQLite can create a missing file but not a missing folder, so this open must fail.
    nowhere.database = folder_.path() / "nao-existe" / "autorizador.db";
    EXPECT_THROW(standin::MakeContractHandler(nowhere), std::runtime_error);
}

// The call loop as a real child process, its standard output read line by
// line through a pipe.
class CallLoop {
public:
    CallLoop(const std::filesystem::path& database, int threads)
    {
        int out[2];
        // O_CLOEXEC closes both pipe ends in the child at exec. The copy that dup2 makes on its
        // standard output does not carry the flag and is the one that stays open.
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        fromChild_ = quintaro::OwnedFd(out[0]);
        // Closes the parent's write end when the constructor returns. Left open, it would keep the
        // pipe from ever reporting its end, and Line() would block after the child died.
        const quintaro::OwnedFd childOut(out[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, childOut.Get(), STDOUT_FILENO);
        // argv needs writable char pointers, so the arguments live in named strings that last
        // until posix_spawn returns.
        std::string program = QUINTARO_STANDIN_CALL_LOOP;
        std::string file = database.string();
        std::string count = std::to_string(threads);
        char* argv[] = {program.data(), file.data(), count.data(), nullptr};
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number itself; zero means the child was started.
        if (spawned != 0) throw std::runtime_error("cannot start " + program);
    }
    ~CallLoop() { Kill(); }
    CallLoop(const CallLoop&) = delete;
    CallLoop& operator=(const CallLoop&) = delete;

    // The next line; none once the child has ended and the pipe is empty.
    std::optional<std::string> Line()
    {
        // Serves whole lines from the buffer first and reads more only when it holds no newline.
        // One read may bring several lines or part of one; the rest waits in buffer_ for the next
        // call.
        while (true) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            char chunk[4096];
            const ssize_t n = ::read(fromChild_.Get(), chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            // Zero is the end of the pipe. Text left without a newline is not returned, so a line
            // cut short by the kill does not count as an answer.
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // SIGKILL, then the wait status.
    int Kill()
    {
        int status = 0;
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            // Makes a second Kill, such as the destructor's, do nothing and return 0. The process
            // has been reaped by then, and its id could belong to another.
            pid_ = -1;
        }
        return status;
    }

private:
    pid_t pid_ = -1;
    // Stays open after Kill, so lines the child wrote before it died can still be read.
    quintaro::OwnedFd fromChild_;
    std::string buffer_;
};

TEST_F(SqlitePersistence, AStandInKilledDuringItsCallsKeepsEveryCallItAnswered)
{
    // What each authorization reached, as the child said once answered.
    std::map<std::string, char> answered;
    for (int round = 0; round < 3; ++round) {
        // Every round uses the same database, so the second and third children start on the file a
        // killed one left behind.
        CallLoop loop(database_, 4);
        for (int lines = 0; lines < 150;) {
            const std::optional<std::string> line = loop.Line();
            ASSERT_TRUE(line) << "the call loop ended before it was killed";
            // The first character is the step reached and the text from the third on is the
            // number: "A 17" would store 'A' under "17". A later line for the same number replaces
            // the earlier step.
            answered[line->substr(2)] = line->at(0);
            ++lines;
        }
        const int status = loop.Kill();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // Lines written before it died are calls it answered too.
        while (const std::optional<std::string> line = loop.Line()) answered[line->substr(2)] = line->at(0);
    }

    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database that would
    // pass the integrity check. Write access lets SQLite recover what an interrupted transaction
    // left.
    ASSERT_EQ(sqlite3_open_v2(database_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    std::string integrity;
    // The callback runs once per row and joins the rows. A sound database gives the single row
    // "ok"; reported problems give other text and fail the comparison.
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0] ? values[0] : "";
            return 0;
        },
        &integrity, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(integrity, "ok");

    const auto handler = standin::MakeContractHandler(Settings());
    for (const auto& [number, step] : answered) {
        AutorizacaoDTO granted;
        granted.nuAutorizacao = number;
        // The request code is the child's; the receipt needs none and tells
        // a granted authorization (40R) from a confirmed one (not 40R).
        RecebimentoDTO receipt;
        receipt.nuAutorizacao = number;
        receipt.nuCupomFiscal = "815";
        const std::string code = Call(*handler, receipt).codigoRetorno;
        EXPECT_NE(code, "30R") << number << " was answered but is not in the database";
        // Checked in one direction only. A number last reported with another step may still be
        // confirmed in the database, because the child can be killed after storing a confirmation
        // and before printing it.
        if (step == 'A') {
            EXPECT_NE(code, "40R") << number << " was confirmed but the database says granted";
        }
    }
    // Keeps the loop above from passing on next to nothing. The three rounds read at least 450
    // lines, so 150 different numbers are reached even at three lines for each.
    EXPECT_GE(answered.size(), 150u);
}

} // namespace
