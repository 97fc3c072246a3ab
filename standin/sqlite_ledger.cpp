/*
 * Keeps authorizations and their lines in SQLite tables. The constructor opens the file, sets up
 * the connection, checks the schema version, creates missing tables and prepares the statements
 * used afterwards. Transact takes the mutex, begins a write transaction and hands the work this
 * same object as a LedgerBook, whose methods share those statements and rely on that lock and
 * transaction. A statement must be reset before it is bound again. A failed prepare, bind or step
 * ends in Fail, which throws LedgerError and so makes Transact roll back.
 */
#include "standin/sqlite_ledger.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace standin {
namespace {

// Stored in the file's user_version, which SQLite starts at 0; the constructor therefore takes 0
// for a file not yet set up.
constexpr int kSchemaVersion = 1;
// Another process holding the write lock is waited for this long.
constexpr int kBusyTimeoutMs = 10'000;

// Runs at each opening, so each statement must be harmless when repeated: OR IGNORE keeps the
// serial already reached. The CHECK holds that table to a single row. The nullable time columns
// are NULL until the event has happened.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS authorizations(
  number TEXT PRIMARY KEY,
  cnpj TEXT NOT NULL,
  request_code TEXT NOT NULL,
  buyer_cpf TEXT NOT NULL,
  crm TEXT NOT NULL,
  crm_state TEXT NOT NULL,
  coupon TEXT NOT NULL,
  state INTEGER NOT NULL,
  requested_at INTEGER NOT NULL,
  confirmed_at INTEGER,
  received_at INTEGER,
  reversed_at INTEGER,
  reversal_number TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS authorizations_by_cnpj ON authorizations(cnpj, requested_at);
CREATE TABLE IF NOT EXISTS lines(
  authorization TEXT NOT NULL REFERENCES authorizations(number),
  position INTEGER NOT NULL,
  barcode TEXT NOT NULL,
  prescribed INTEGER NOT NULL,
  authorized INTEGER NOT NULL,
  unit_price_cents INTEGER NOT NULL,
  patient_cents INTEGER NOT NULL,
  ministry_cents INTEGER NOT NULL,
  returned INTEGER NOT NULL,
  PRIMARY KEY(authorization, position));
CREATE TABLE IF NOT EXISTS serial(id INTEGER PRIMARY KEY CHECK (id = 1), last INTEGER NOT NULL);
INSERT OR IGNORE INTO serial VALUES (1, 0);
)sql";

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

std::int64_t MillisecondsOf(LedgerTime time) { return time.time_since_epoch().count(); }
LedgerTime TimeOf(std::int64_t milliseconds) { return LedgerTime{std::chrono::milliseconds{milliseconds}}; }

class SqliteLedger;

// One prepared statement, reset after each use.
class Statement {
public:
    Statement(const SqliteLedger& ledger, const char* sql);

    Statement& Bind(int index, std::string_view text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not live until
        // the step. Parameters count from 1, while the columns read below count from 0.
        Check(sqlite3_bind_text(statement_.get(), index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int index, std::int64_t value)
    {
        Check(sqlite3_bind_int64(statement_.get(), index, value));
        return *this;
    }
    Statement& Bind(int index, std::optional<LedgerTime> time)
    {
        // An empty time is stored as NULL, which Time reads back as empty.
        Check(time ? sqlite3_bind_int64(statement_.get(), index, MillisecondsOf(*time))
                   : sqlite3_bind_null(statement_.get(), index));
        return *this;
    }
    // True while there is a row to read.
    bool Step()
    {
        const int result = sqlite3_step(statement_.get());
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        // Any other result is a failure, including SQLITE_BUSY when the wait for a lock has run
        // out. Check throws for it, since sqlite3_step does not return SQLITE_OK.
        Check(result);
        return false;
    }
    void Run();
    void Reset()
    {
        // The result is ignored because it only repeats an error that the last step already gave.
        // Bindings survive a reset, so they are cleared separately; binding a statement that was
        // stepped and not reset fails with SQLITE_MISUSE.
        sqlite3_reset(statement_.get());
        sqlite3_clear_bindings(statement_.get());
    }

    std::string Text(int column) const
    {
        // The text is fetched before its size, the order SQLite asks for, as fetching may convert
        // the value and change its length. NULL becomes an empty string.
        const auto* text = sqlite3_column_text(statement_.get(), column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)))
                    : std::string();
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_.get(), column); }
    std::optional<LedgerTime> Time(int column) const
    {
        // Without this test NULL would read as 0, a real time at the epoch.
        if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return std::nullopt;
        return TimeOf(Int(column));
    }

private:
    void Check(int result);

    const SqliteLedger& ledger_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement_;
};

// Resets the statement however its use ends.
struct Resetting {
    Statement& statement;
    ~Resetting() { statement.Reset(); }
};

// LedgerBook is a private base, so outside code reaches Find, Save and the others only through the
// reference that Transact passes to the work.
class SqliteLedger final : public Ledger, private LedgerBook {
public:
    explicit SqliteLedger(std::filesystem::path file) : file_(std::move(file))
    {
        // A new file is the user's alone: it names pharmacies and buyers, and
        // SQLite gives its journal files the database file's modes.
        if (const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
        sqlite3* db = nullptr;
        // NOMUTEX leaves out SQLite's own lock on the connection; mutex_ in Transact keeps threads
        // apart instead.
        const int opened = sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                                    SQLITE_OPEN_NOMUTEX, nullptr);
        // Owned before the result is checked: a failed open usually still returns a handle, which
        // holds the error message and must be closed.
        db_.reset(db);
        if (opened != SQLITE_OK) Fail(opened);
        // Set before the statements below, as they may need locks that another process holds.
        sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
        Execute("PRAGMA journal_mode=WAL");
        Execute("PRAGMA synchronous=FULL");
        // SQLite sets this per connection and ignores it inside a transaction, so it comes before
        // BEGIN. From here on a line cannot be saved without its authorization.
        Execute("PRAGMA foreign_keys=ON");
        const std::int64_t version = UserVersion();
        if (version != 0 && version != kSchemaVersion)
            throw std::runtime_error("O banco " + file_.string() + " é de outra versão do autorizador (esquema " +
                                     std::to_string(version) + ")");
        // Processes that open a new file together take turns here; the later one finds the tables
        // in place and leaves them alone.
        Execute("BEGIN IMMEDIATE");
        try {
            Execute(kSchema);
            Execute("PRAGMA user_version=" + std::to_string(kSchemaVersion));
            Execute("COMMIT");
        } catch (...) {
            // Goes past Execute so that a failing ROLLBACK cannot throw and hide the first error.
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        // Prepared only now because SQLite looks up the tables while preparing. Find reads the
        // columns by position, so a change to a SELECT list must be made there too.
        begin_.emplace(*this, "BEGIN IMMEDIATE");
        commit_.emplace(*this, "COMMIT");
        find_.emplace(*this,
                      "SELECT number, cnpj, request_code, buyer_cpf, crm, crm_state, coupon, state, requested_at, "
                      "confirmed_at, received_at, reversed_at, reversal_number FROM authorizations WHERE number = ?1");
        findLines_.emplace(*this,
                           "SELECT barcode, prescribed, authorized, unit_price_cents, patient_cents, ministry_cents, "
                           "returned FROM lines WHERE authorization = ?1 ORDER BY position");
        // Covers both a new authorization and a changed one. The numbered parameters appear in
        // both halves, so one set of bindings serves either case.
        save_.emplace(*this,
                      "INSERT INTO authorizations(number, cnpj, request_code, buyer_cpf, crm, crm_state, coupon, state, "
                      "requested_at, confirmed_at, received_at, reversed_at, reversal_number) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
                      "ON CONFLICT(number) DO UPDATE SET cnpj = ?2, request_code = ?3, buyer_cpf = ?4, crm = ?5, "
                      "crm_state = ?6, coupon = ?7, state = ?8, requested_at = ?9, confirmed_at = ?10, "
                      "received_at = ?11, reversed_at = ?12, reversal_number = ?13");
        dropLines_.emplace(*this, "DELETE FROM lines WHERE authorization = ?1");
        saveLine_.emplace(*this,
                          "INSERT INTO lines(authorization, position, barcode, prescribed, authorized, "
                          "unit_price_cents, patient_cents, ministry_cents, returned) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        nextSerial_.emplace(*this, "UPDATE serial SET last = last + 1 WHERE id = 1 RETURNING last");
        // Both ends of the period are included, and a ?4 of 0 switches the state filter off. This
        // condition must stay the same as the one in list_, or the total would not fit the pages.
        count_.emplace(*this,
                       "SELECT count(*) FROM authorizations WHERE cnpj = ?1 AND requested_at BETWEEN ?2 AND ?3 "
                       "AND (?4 = 0 OR state = ?4)");
        // The number breaks ties between equal times, which gives pages a fixed order: limit 20
        // with offset 20 returns rows 21 to 40.
        list_.emplace(*this,
                      "SELECT number FROM authorizations WHERE cnpj = ?1 AND requested_at BETWEEN ?2 AND ?3 "
                      "AND (?4 = 0 OR state = ?4) ORDER BY requested_at, number LIMIT ?5 OFFSET ?6");
    }

    void Transact(const std::function<void(LedgerBook&)>& work) override
    {
        // The mutex is not recursive, so the work must not call Transact on the same ledger.
        std::lock_guard lock(mutex_);
        // IMMEDIATE takes the write lock at the start, so work that reads and then writes need not
        // upgrade its lock halfway. It stands outside the try because a failed BEGIN leaves
        // nothing to roll back.
        begin_->Run();
        try {
            work(*this);
            commit_->Run();
        } catch (...) {
            // A failed COMMIT may leave the transaction open; a failed
            // ROLLBACK leaves nothing more to do.
            if (!sqlite3_get_autocommit(db_.get())) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    [[noreturn]] void Fail(int result) const
    {
        // The message belongs to the connection's latest failed call, so Fail must run before
        // another SQLite call replaces it. The result code serves only when no connection was
        // made.
        const std::string reason = db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(result);
        throw LedgerError("Banco do autorizador " + file_.string() + ": " + reason, reason);
    }

    sqlite3* Handle() const { return db_.get(); }

private:
    std::optional<Authorization> Find(std::string_view number) override
    {
        Statement& find = *find_;
        // Resets on each way out, including the early return for an unknown number.
        const Resetting reset{find};
        find.Bind(1, number);
        if (!find.Step()) return std::nullopt;
        Authorization a;
        a.number = find.Text(0);
        a.cnpj = find.Text(1);
        a.requestCode = find.Text(2);
        a.buyerCpf = find.Text(3);
        a.crm = find.Text(4);
        a.crmState = find.Text(5);
        a.coupon = find.Text(6);
        // States are stored as their numeric values, so renumbering the enumerators would change
        // the meaning of existing files.
        a.state = static_cast<AuthorizationState>(find.Int(7));
        a.requestedAt = TimeOf(find.Int(8));
        a.confirmedAt = find.Time(9);
        a.receivedAt = find.Time(10);
        a.reversedAt = find.Time(11);
        a.reversalNumber = find.Text(12);

        Statement& lines = *findLines_;
        const Resetting resetLines{lines};
        lines.Bind(1, number);
        // The columns must come in the order that the braces fill an AuthorizedLine.
        while (lines.Step())
            a.lines.push_back({lines.Text(0), static_cast<std::int32_t>(lines.Int(1)),
                               static_cast<std::int32_t>(lines.Int(2)), lines.Int(3), lines.Int(4), lines.Int(5),
                               static_cast<std::int32_t>(lines.Int(6))});
        return a;
    }

    void Save(const Authorization& a) override
    {
        // The authorization goes first because the lines refer to it by foreign key.
        save_->Bind(1, a.number)
            .Bind(2, a.cnpj)
            .Bind(3, a.requestCode)
            .Bind(4, a.buyerCpf)
            .Bind(5, a.crm)
            .Bind(6, a.crmState)
            .Bind(7, a.coupon)
            .Bind(8, static_cast<std::int64_t>(a.state))
            .Bind(9, std::optional(a.requestedAt))
            .Bind(10, a.confirmedAt)
            .Bind(11, a.receivedAt)
            .Bind(12, a.reversedAt)
            .Bind(13, a.reversalNumber)
            .Run();
        // The old lines are removed and all written again, so a shorter list leaves no remains.
        // The surrounding transaction keeps other connections from seeing the state in between.
        dropLines_->Bind(1, a.number).Run();
        std::int64_t position = 0;
        for (const AuthorizedLine& line : a.lines)
            saveLine_->Bind(1, a.number)
                .Bind(2, position++)
                .Bind(3, line.barcode)
                .Bind(4, std::int64_t{line.prescribed})
                .Bind(5, std::int64_t{line.authorized})
                .Bind(6, line.unitPriceCents)
                .Bind(7, line.patientCents)
                .Bind(8, line.ministryCents)
                .Bind(9, std::int64_t{line.returned})
                .Run();
    }

    // Adds one and reads the result in a single statement; the row starts at 0, so the first
    // serial is 1. A rollback undoes the step too, and the number is then given out again.
    std::int64_t NextSerial() override
    {
        Statement& next = *nextSerial_;
        const Resetting reset{next};
        if (!next.Step()) Fail(SQLITE_ERROR);
        const std::int64_t serial = next.Int(0);
        // Stepped on to SQLITE_DONE so that the UPDATE completes. The value is copied first, as a
        // column can be read only while its row is current.
        while (next.Step()) {
        }
        return serial;
    }

    LedgerPage List(const LedgerQuery& query) override
    {
        const std::int64_t state = query.state ? static_cast<std::int64_t>(*query.state) : 0;
        LedgerPage page;
        {
            Statement& count = *count_;
            const Resetting reset{count};
            count.Bind(1, query.cnpj)
                .Bind(2, std::optional(query.from))
                .Bind(3, std::optional(query.to))
                .Bind(4, state);
            // Counts all matches, not just those on this page.
            if (count.Step()) page.total = count.Int(0);
        }
        std::vector<std::string> numbers;
        {
            Statement& list = *list_;
            const Resetting reset{list};
            list.Bind(1, query.cnpj)
                .Bind(2, std::optional(query.from))
                .Bind(3, std::optional(query.to))
                .Bind(4, state)
                .Bind(5, query.limit)
                .Bind(6, query.offset);
            while (list.Step()) numbers.push_back(list.Text(0));
        }
        // Find returns a value here because the number was listed in the same transaction, where
        // no other writer can remove it.
        for (const std::string& number : numbers) page.authorizations.push_back(*Find(number));
        return page;
    }

    // Statements with no input, and the schema.
    void Execute(const std::string& sql)
    {
        const int result = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr);
        if (result != SQLITE_OK) Fail(result);
    }

    std::int64_t UserVersion()
    {
        Statement version(*this, "PRAGMA user_version");
        const Resetting reset{version};
        return version.Step() ? version.Int(0) : 0;
    }

    std::filesystem::path file_;
    // Declared before the statements, so it is destroyed after they are finalized.
    Database db_;
    std::mutex mutex_;
    // Optional because they can be prepared only once the constructor's body has opened the
    // database and created the tables.
    std::optional<Statement> begin_, commit_, find_, findLines_, save_, dropLines_, saveLine_,
        nextSerial_, count_, list_;
};

// Defined after SqliteLedger because it calls that class's members. It keeps a reference to the
// ledger and so must not outlive it.
Statement::Statement(const SqliteLedger& ledger, const char* sql) : ledger_(ledger)
{
    sqlite3_stmt* statement = nullptr;
    const int prepared = sqlite3_prepare_v3(ledger.Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    statement_.reset(statement);
    if (prepared != SQLITE_OK) ledger.Fail(prepared);
}

void Statement::Run()
{
    // Also resets when a step throws, so the statement can be used again by the next call.
    const Resetting reset{*this};
    while (Step()) {
    }
}

void Statement::Check(int result)
{
    if (result != SQLITE_OK) ledger_.Fail(result);
}

} // namespace

std::unique_ptr<Ledger> OpenSqliteLedger(const std::filesystem::path& file)
{
    return std::make_unique<SqliteLedger>(file);
}

} // namespace standin
