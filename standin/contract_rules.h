// The stand-in's own rules of the contract: who may call, what a request
// must hold, and which step of an authorization each operation may take.
// Each rule that refuses answers its own code, the rule's number followed by
// the operation's letter (S, A, R, P, E), and its message (the table in the
// README); approvals answer the service's codes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "authorizer/served_calls.h"
#include "standin/accounts.h"
#include "standin/ledger.h"

namespace standin {

// The codes that approve, besides the service's own in
// authorizer/status_codes.h: a search done.
inline constexpr std::string_view kSearchDone = "00P";

// Hits on one page of a search.
inline constexpr int kSearchPageSize = 10;

// A rule that refuses: the code answered is its number followed by the
// operation's letter.
struct RefusalRule {
    std::string_view number;
    std::string_view operations; // the letters of the operations it applies to
    std::string_view message;
    std::string_view checks;     // what it checks, for people (Portuguese)
};

// Every rule that refuses, in the order they are checked.
std::span<const RefusalRule* const> RefusalRules();

// What the rules made of one call.
struct Decision {
    authorizer::CallReply reply;
    std::string code;          // the status code the reply carries
    std::string authorization; // the authorization granted or named; empty when none
    std::string refusedBy{};   // the refusing rule's code (= code); empty for an approval
};

// What the rules found of one call, before its reply is built: a refusal,
// or an approval's code with the authorization as saved (or a search's page).
struct Verdict {
    const RefusalRule* refusal = nullptr;
    std::string_view code{};
    Authorization authorization{};
    LedgerPage found{};
    std::int64_t page = 0;
    std::int64_t pages = 0;
};

class ContractRules {
public:
    explicit ContractRules(Accounts accounts);

    // The checks that read no ledger, run before its transaction: the
    // credentials', and a pre-authorization's whole request. now stamps
    // what is granted and bounds the prescription's date.
    Verdict Prepare(const authorizer::ReceivedCall& call, LedgerTime now) const;

    // In the ledger's transaction, from what Prepare found: judges the call
    // against the state in book and saves what an approval changes; nothing
    // more, as every call waits for it.
    static Verdict Judge(const authorizer::ReceivedCall& call, Verdict prepared, LedgerBook& book, LedgerTime now);

    // The reply to the call its verdict gives; reads no ledger.
    static Decision Answer(const authorizer::ReceivedCall& call, Verdict verdict);

private:
    Accounts accounts_;
    std::string sellerCpf_; // its digits, the form a request carries
};

} // namespace standin
