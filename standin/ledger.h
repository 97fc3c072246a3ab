// The state of each authorization the stand-in granted, and the ledger that
// keeps it: in memory, or in SQLite (sqlite_ledger.h). Every call works in
// one transaction, so concurrent calls see each other whole or not at all.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The ledger's store failed. The text, for the stand-in's operator, names
// the file; Reason() is the store's own words without it, for a client.
class LedgerError : public std::runtime_error {
public:
    LedgerError(const std::string& message, std::string reason)
        : std::runtime_error(message), reason_(std::move(reason)) {}
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// Local wall-clock time to the millisecond, as the records carry it.
using LedgerTime = std::chrono::local_time<std::chrono::milliseconds>;

// Where an authorization stands; each phase moves it one step, the reversal
// from any step.
enum class AuthorizationState { Granted = 1, Confirmed, Received, Reversed };

// One medicine line as granted; amounts in cents.
struct AuthorizedLine {
    std::string barcode;
    std::int32_t prescribed = 0;
    std::int32_t authorized = 0;
    std::int64_t unitPriceCents = 0;
    std::int64_t patientCents = 0;  // the patient's share of the line
    std::int64_t ministryCents = 0; // the ministry's
    std::int32_t returned = 0;      // by the reversal

    friend bool operator==(const AuthorizedLine&, const AuthorizedLine&) = default;
};

struct Authorization {
    std::string number;      // nuAutorizacao
    std::string cnpj;        // digits
    std::string requestCode; // coSolicitacaoFarmacia
    std::string buyerCpf;
    std::string crm;
    std::string crmState;
    std::string coupon;      // nuCupomFiscal, from the confirmation
    AuthorizationState state = AuthorizationState::Granted;
    std::vector<AuthorizedLine> lines;
    LedgerTime requestedAt{};
    std::optional<LedgerTime> confirmedAt;
    std::optional<LedgerTime> receivedAt;
    std::optional<LedgerTime> reversedAt;
    std::string reversalNumber; // nuEstorno

    friend bool operator==(const Authorization&, const Authorization&) = default;
};

// The authorizations of one CNPJ whose request falls in [from, to], in the
// order they were granted; optionally of one state.
struct LedgerQuery {
    std::string cnpj;
    LedgerTime from{};
    LedgerTime to{};
    std::optional<AuthorizationState> state;
    std::int64_t offset = 0;
    std::int64_t limit = 0;
};

struct LedgerPage {
    std::vector<Authorization> authorizations; // the page asked
    std::int64_t total = 0;                    // all that match
};

// What one call sees of the ledger, inside its transaction.
class LedgerBook {
public:
    virtual ~LedgerBook() = default;
    virtual std::optional<Authorization> Find(std::string_view number) = 0;
    // Adds the authorization, or replaces the one of that number.
    virtual void Save(const Authorization& authorization) = 0;
    // 1, 2, 3, ...: never the same twice in one ledger.
    virtual std::int64_t NextSerial() = 0;
    virtual LedgerPage List(const LedgerQuery& query) = 0;
};

class Ledger {
public:
    virtual ~Ledger() = default;
    // Runs work in one transaction: what it saved is kept when it returns,
    // and dropped when it throws (the exception goes on). Safe from several
    // threads; the transactions run one at a time.
    virtual void Transact(const std::function<void(LedgerBook&)>& work) = 0;
};

// In memory, the latest authorizations only, so a stand-in's memory stays
// flat over any number of calls: past `keep`, the oldest granted is
// forgotten (and then "not found").
inline constexpr std::size_t kMemoryLedgerKeeps = 10'000;
std::unique_ptr<Ledger> MakeMemoryLedger(std::size_t keep = kMemoryLedgerKeeps);

} // namespace standin
