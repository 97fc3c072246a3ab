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

class ContractRules {
public:
    explicit ContractRules(Accounts accounts) : accounts_(std::move(accounts)) {}

    // Judges the call against the state in book, saves what an approval
    // changes, and gives the reply. now stamps what is saved and bounds the
    // prescription's date.
    Decision Decide(const authorizer::ReceivedCall& call, LedgerBook& book, LedgerTime now) const;

private:
    Accounts accounts_;
};

} // namespace standin
