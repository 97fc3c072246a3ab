// Both ledgers keep an authorization whole, drop what a failed transaction
// saved, and list a pharmacy's authorizations in the order granted.
#include <gtest/gtest.h>

#include <stdexcept>

#include "standin/ledger.h"
#include "standin/sqlite_ledger.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace standin;
using namespace std::chrono_literals;

// One fixed midnight that the tests add hours to, so no result depends on the clock of the
// machine.
constexpr LedgerTime kDay{std::chrono::sys_days{std::chrono::year{2026} / 12 / 17}.time_since_epoch()};

// The amounts of each line agree with each other: the fifth and sixth numbers add up to the third
// times the fourth, 297 + 2673 = 30 * 99 and 1250 + 11250 = 10 * 1250. Keep that when changing
// them.
Authorization Sample(std::string number, LedgerTime requestedAt, std::string cnpj = "12345678000195")
{
    Authorization a;
    a.number = std::move(number);
    a.cnpj = std::move(cnpj);
    a.requestCode = "4711";
    a.buyerCpf = "55555555393";
    a.crm = "12349";
    a.crmState = "MG";
    a.requestedAt = requestedAt;
    a.lines.push_back({"7899095201484", 1, 30, 99, 297, 2673, 0});
    a.lines.push_back({"7898331960390", 2, 10, 1250, 1250, 11250, 0});
    return a;
}

class LedgerBooks : public ::testing::TestWithParam<bool> {
protected:
    std::unique_ptr<Ledger> Open()
    {
        return GetParam() ? OpenSqliteLedger(folder_.path() / "ledger.db") : MakeMemoryLedger();
    }
    // Declared before the ledger because Open() reads its path while the fixture is being built.
    // Members are destroyed in reverse order, so the ledger also lets go of its file before the
    // folder goes.
    testsupport::TempDir folder_;
    std::unique_ptr<Ledger> ledger_ = Open();
};

INSTANTIATE_TEST_SUITE_P(EachLedger, LedgerBooks, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Sqlite" : "Memory"; });

TEST_P(LedgerBooks, AnAuthorizationIsKeptWholeAndReplacedBySaveAgain)
{
    Authorization a = Sample("2026000000000001", kDay + 10h);
    ledger_->Transact([&](LedgerBook& book) { book.Save(a); });
    a.state = AuthorizationState::Reversed;
    a.coupon = "815";
    a.confirmedAt = kDay + 11h;
    // The odd millisecond would be lost by a ledger that stored whole seconds, and the comparison
    // below would fail.
    a.receivedAt = kDay + 12h + 1ms;
    a.reversedAt = kDay + 13h;
    a.reversalNumber = "2026000000000002";
    a.lines[1].returned = 4;
    a.lines.pop_back();
    // This save has one line where the first had two, so a ledger that merely overwrote the lines
    // it was given would keep a stale one.
    ledger_->Transact([&](LedgerBook& book) { book.Save(a); });
    ledger_->Transact([&](LedgerBook& book) {
        EXPECT_EQ(book.Find(a.number), a);
        EXPECT_EQ(book.Find("2026000000000009"), std::nullopt);
    });
}

TEST_P(LedgerBooks, AFailedTransactionLeavesNothing)
{
    std::int64_t before = 0;
    ledger_->Transact([&](LedgerBook& book) { before = book.NextSerial(); });
    EXPECT_THROW(ledger_->Transact([&](LedgerBook& book) {
        book.NextSerial();
        book.Save(Sample("2026000000000001", kDay));
        EXPECT_TRUE(book.Find("2026000000000001")); // seen inside its own transaction
        throw std::runtime_error("falhou");
    }),
                 std::runtime_error);
    ledger_->Transact([&](LedgerBook& book) {
        EXPECT_EQ(book.Find("2026000000000001"), std::nullopt);
        // The serial taken inside the failed transaction is handed out again: if before is 1, the
        // failed one took 2 and this one gets 2 too.
        EXPECT_EQ(book.NextSerial(), before + 1);
    });
}

TEST_P(LedgerBooks, AListIsOnePharmacysPeriodInTheOrderGranted)
{
    ledger_->Transact([&](LedgerBook& book) {
        // Number 3 is saved before number 1, so the order 1, 3, 4 expected below cannot come from
        // the order of saving.
        book.Save(Sample("2026000000000003", kDay + 9h));
        book.Save(Sample("2026000000000001", kDay + 8h));
        book.Save(Sample("2026000000000002", kDay + 10h, "11222333000181"));
        Authorization confirmed = Sample("2026000000000004", kDay + 23h);
        confirmed.state = AuthorizationState::Confirmed;
        book.Save(confirmed);
        book.Save(Sample("2026000000000005", kDay + 24h));
    });
    auto numbers = [&](LedgerQuery query) {
        std::vector<std::string> found;
        std::int64_t total = 0;
        ledger_->Transact([&](LedgerBook& book) {
            const LedgerPage page = book.List(query);
            for (const Authorization& a : page.authorizations) found.push_back(a.number);
            total = page.total;
        });
        return std::pair(found, total);
    };
    // Number 5, granted at exactly 24h, falls one millisecond outside the period, and number 2
    // belongs to another CNPJ, which leaves three.
    LedgerQuery day{"12345678000195", kDay, kDay + 24h - 1ms, std::nullopt, 0, 10};
    EXPECT_EQ(numbers(day), std::pair(std::vector<std::string>{"2026000000000001", "2026000000000003",
                                                               "2026000000000004"},
                                      std::int64_t{3}));
    LedgerQuery second = day;
    second.offset = 1;
    second.limit = 1;
    // The total counts what matches before offset and limit are applied, so a page of one
    // authorization still reports 3.
    EXPECT_EQ(numbers(second), std::pair(std::vector<std::string>{"2026000000000003"}, std::int64_t{3}));
    LedgerQuery confirmed = day;
    confirmed.state = AuthorizationState::Confirmed;
    EXPECT_EQ(numbers(confirmed), std::pair(std::vector<std::string>{"2026000000000004"}, std::int64_t{1}));
}

TEST(MemoryLedger, KeepsTheLatestAuthorizationsOnly)
{
    // With room for three, the five saves below push out numbers 1 and 2.
    const auto ledger = MakeMemoryLedger(3);
    for (int i = 1; i <= 5; ++i)
        ledger->Transact([&](LedgerBook& book) { book.Save(Sample("202600000000000" + std::to_string(i), kDay)); });
    ledger->Transact([&](LedgerBook& book) {
        EXPECT_FALSE(book.Find("2026000000000001"));
        EXPECT_FALSE(book.Find("2026000000000002"));
        for (const char* kept : {"2026000000000003", "2026000000000004", "2026000000000005"})
            EXPECT_TRUE(book.Find(kept)) << kept;
        // Both ends of the period are included: a period that starts and ends at kDay still finds
        // the three saved at that instant.
        EXPECT_EQ(book.List({"12345678000195", kDay, kDay, std::nullopt, 0, 10}).total, 3);
    });
}

} // namespace
