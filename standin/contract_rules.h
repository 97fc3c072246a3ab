// The stand-in's own rules of the contract: who may call, what a request
// must hold, and which step of an authorization each operation may take.
// Each rule that refuses answers its own code and message (the table in
// the README); approvals answer the service's codes.
#pragma once

#include <string>
#include <string_view>

#include "authorizer/served_calls.h"
#include "standin/accounts.h"
#include "standin/ledger.h"

namespace standin {

// A rule that refuses. The code answered is its number followed by the
// operation's letter: S executarSolicitacao, A confirmarAutorizacao,
// R confirmarRecebimento, P pesquisarAutorizacoes, E executarEstorno.
struct RefusalRule {
    std::string_view number;
    std::string_view message;
};

char OperationLetter(authorizer::Operation operation);
std::string CodeOf(const RefusalRule& rule, authorizer::Operation operation);

// The codes that approve, besides the service's own in
// authorizer/status_codes.h: a search done.
inline constexpr std::string_view kSearchDone = "00P";

// Lines of a search's page.
inline constexpr int kSearchPageSize = 10;

// What the rules made of one call.
struct Decision {
    authorizer::CallReply reply;
    std::string code;          // the status code the reply carries
    std::string authorization; // the authorization granted or named; empty when none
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

// The authorization number for a serial drawn from the ledger: the year,
// then the serial in 12 digits.
std::string AuthorizationNumber(LedgerTime now, std::int64_t serial);

} // namespace standin
