/*
 * Keeps authorizations in memory and gives each transaction a private overlay to write to.
 * Transact locks the ledger, runs the work on a MemoryBook that reads through to the shared state,
 * then merges the book into it. An exception from the work skips the merge, so the shared state
 * stays as it was.
 */
#include "standin/ledger.h"

#include <deque>
#include <map>
#include <mutex>

namespace standin {
namespace {

// Both containers hold the same numbers; List dereferences Find on that ground.
struct MemoryState {
    std::map<std::string, Authorization, std::less<>> byNumber;
    std::deque<std::string> inOrder; // numbers in the order first saved
    std::int64_t lastSerial = 0;
};

// Writes go to a copy of what they touch, merged only when the work returns.
class MemoryBook final : public LedgerBook {
public:
    explicit MemoryBook(const MemoryState& state) : state_(state), lastSerial_(state.lastSerial) {}

    std::optional<Authorization> Find(std::string_view number) override
    {
        // The transaction's own writes come first, so the work reads back what it has just saved.
        if (const auto saved = saved_.find(number); saved != saved_.end()) return saved->second;
        if (const auto kept = state_.byNumber.find(number); kept != state_.byNumber.end()) return kept->second;
        return std::nullopt;
    }

    void Save(const Authorization& authorization) override { saved_.insert_or_assign(authorization.number, authorization); }

    std::int64_t NextSerial() override { return ++lastSerial_; }

    LedgerPage List(const LedgerQuery& query) override
    {
        LedgerPage page;
        auto consider = [&](const Authorization& a) {
            if (a.cnpj != query.cnpj || a.requestedAt < query.from || a.requestedAt > query.to) return;
            if (query.state && a.state != *query.state) return;
            // total counts the matches before this one: with offset 2 and limit 2, the third and
            // fourth are copied, and later ones only counted.
            if (page.total >= query.offset && page.total < query.offset + query.limit)
                page.authorizations.push_back(a);
            ++page.total;
        };
        for (const std::string& number : state_.inOrder) consider(*Find(number));
        // New numbers follow in map order, the order in which CommitTo will append them.
        for (const auto& [number, authorization] : saved_)
            if (!state_.byNumber.contains(number)) consider(authorization);
        return page;
    }

    void CommitTo(MemoryState& state, std::size_t keep)
    {
        for (auto& [number, authorization] : saved_) {
            // Saving a known number again leaves its place, so an update does not delay its
            // eviction.
            if (!state.byNumber.contains(number)) state.inOrder.push_back(number);
            state.byNumber.insert_or_assign(number, std::move(authorization));
        }
        state.lastSerial = lastSerial_;
        // With keep 2 and A, B held, committing C drops A.
        while (state.inOrder.size() > keep) {
            state.byNumber.erase(state.inOrder.front());
            state.inOrder.pop_front();
        }
    }

private:
    const MemoryState& state_;
    std::map<std::string, Authorization, std::less<>> saved_;
    std::int64_t lastSerial_;
};

class MemoryLedger final : public Ledger {
public:
    explicit MemoryLedger(std::size_t keep) : keep_(keep) {}

    void Transact(const std::function<void(LedgerBook&)>& work) override
    {
        // Held while work runs, so work must not call Transact on this ledger: the mutex is not
        // recursive.
        std::lock_guard lock(mutex_);
        MemoryBook book(state_);
        work(book);
        book.CommitTo(state_, keep_);
    }

private:
    const std::size_t keep_;
    std::mutex mutex_;
    MemoryState state_;
};

} // namespace

std::unique_ptr<Ledger> MakeMemoryLedger(std::size_t keep) { return std::make_unique<MemoryLedger>(keep); }

} // namespace standin
