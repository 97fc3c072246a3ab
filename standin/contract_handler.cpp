// The contract's CallHandler: the body read, the scenario asked first, then
// the rules, all of one call in one transaction of the ledger.
#include <iostream>
#include <utility>

#include "authorizer/served_calls.h"
#include "base/local_time.h"
#include "standin/call_handler.h"
#include "standin/contract_replies.h"
#include "standin/contract_rules.h"
#include "standin/ledger.h"
#include "standin/scenario.h"
#include "standin/sqlite_ledger.h"

namespace standin {
namespace {

using namespace authorizer;

constexpr std::string_view kHtmlPage =
    "<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>"
    "<body><h1>Service Unavailable</h1><p>O servidor está temporariamente indisponível.</p></body></html>\n";
constexpr std::string_view kPlainError = "Internal Server Error\n";

// Callers clear the answer first, since only the status and body are set here. The text goes into
// the body before it is moved into the summary; the other order would write an emptied message.
void Fault(HandledCall& handled, std::string_view faultCode, std::string text)
{
    handled.answer.status = 500;
    handled.answer.body = WriteCallFault(faultCode, text);
    handled.summary.result = "fault";
    handled.summary.message = std::move(text);
}

class ContractHandler final : public CallHandler {
public:
    // Without a database path the ledger is the in-memory one. The scenario stays null when none
    // is set, which Handle reads as every call going to the rules.
    explicit ContractHandler(const ContractSettings& settings)
        : rules_(settings.accounts), reading_(settings.reading),
          copy_(settings.copyRequests ? MaskedCopy::Written : MaskedCopy::Skipped),
          ledger_(settings.database ? OpenSqliteLedger(*settings.database) : MakeMemoryLedger())
    {
        if (settings.scenario) {
            // The settings are const, so the callback is copied before an empty one is replaced by
            // the fallback that writes problems to stderr.
            auto onProblem = settings.onScenarioProblem;
            if (!onProblem) onProblem = [](std::string_view problem) { std::cerr << problem << std::endl; };
            scenario_ = std::make_unique<ScenarioFile>(*settings.scenario, std::move(onProblem));
        }
    }

    // Any std::exception thrown while serving becomes a fault answer here, so the caller gets a
    // HandledCall either way. What the summary learned before the failure, such as the operation
    // and CNPJ, is kept.
    HandledCall Handle(std::string_view body) override
    {
        HandledCall handled;
        try {
            ReceivedCall call = ReadCall(body, reading_, copy_);
            handled.summary.operation = std::string(WireName(call.operation));
            handled.summary.recordedRequest = std::move(call.recorded);
            handled.summary.cnpj = std::string(CnpjIn(call.request));

            // After the transaction one of these two is set: the action when the scenario chose
            // one, otherwise the verdict of the rules. The branch after it relies on that.
            std::optional<Verdict> verdict;
            std::optional<ScenarioAction> action;
            // Read before the ledger's lock, which is for the rules alone.
            const base::LocalDateTime now = base::LocalNow();
            // Prepare and Judge get the same moment, so a call that straddles midnight is not
            // judged by two dates. The work is dropped if the scenario then takes the call.
            Verdict prepared = rules_.Prepare(call, now);
            ledger_->Transact([&](LedgerBook& book) {
                // The confirmations name only the authorization: its CNPJ is
                // the one the scenario matches.
                if (handled.summary.cnpj.empty())
                    if (const auto named = book.Find(AuthorizationIn(call.request))) handled.summary.cnpj = named->cnpj;
                if (scenario_) {
                    // The match comes after the CNPJ lookup above, because a confirmation would
                    // otherwise be matched with an empty CNPJ. Delay and line are kept even when
                    // the match brings no action, so a call the rules answer can still be delayed.
                    const ScenarioMatch match = scenario_->Match(handled.summary.operation, handled.summary.cnpj);
                    handled.answer.delay = match.delay;
                    action = match.action;
                    handled.summary.scenarioLine = match.line;
                }
                // The prepared verdict is given away here, so this lambda is good for one run
                // only.
                if (!action) verdict = ContractRules::Judge(call, std::move(prepared), book, now);
            });

            if (verdict) {
                // Built outside the ledger's lock, which every call shares.
                Decision decision = ContractRules::Answer(call, std::move(*verdict));
                handled.answer.body = WriteCallReply(decision.reply, call.operationName);
                // MessageIn returns a view into the reply, hence the copy into a string that
                // outlives the decision.
                handled.summary.message = std::string(MessageIn(decision.reply));
                handled.summary.result = std::move(decision.code);
                handled.summary.refusedBy = std::move(decision.refusedBy);
                handled.summary.authorization = std::move(decision.authorization);
            } else {
                // Judge did not run on this path, so the number recorded is the one the request
                // itself names.
                handled.summary.authorization = std::string(AuthorizationIn(call.request));
                Act(*action, call, handled);
            }
        } catch (const UnreadableCall& e) {
            // When ReadCall throws, the lines that fill the summary have not run, so the operation
            // comes from the exception. Text already in the stack's words goes out as it is; other
            // text gets the Portuguese prefix.
            handled.answer = {};
            handled.summary.operation = e.Operation();
            Fault(handled, e.FaultCode(), e.InStackWords() ? std::string(e.what())
                                                          : std::string("Requisição inválida: ") + e.what());
        } catch (const LedgerError& e) {
            // The file's name is the operator's business, not the client's.
            handled.answer = {};
            Fault(handled, kServerFault, "Erro do autorizador de teste: o banco de autorizações falhou (" +
                                             e.Reason() + ")");
        } catch (const std::exception&) {
            // Clearing the answer drops a scenario's delay and any half-built reply. The client
            // gets a fixed sentence, without the exception's own text.
            handled.answer = {};
            Fault(handled, kServerFault, "Erro do autorizador de teste: a chamada não pôde ser atendida");
        }
        return handled;
    }

private:
    // Carries out the scenario's action in place of the rules. It leaves the delay set during the
    // match alone, so a refusal or a closed connection can also come late. Only Refuse and Fault
    // have a message to record.
    static void Act(const ScenarioAction& action, const ReceivedCall& call, HandledCall& handled)
    {
        using Kind = ScenarioAction::Kind;
        HttpAnswer& answer = handled.answer;
        std::string& result = handled.summary.result;
        switch (action.kind) {
        // A refusal is an ordinary reply of the call's own operation, so the status is left at its
        // default; the scenario's code doubles as the recorded result.
        case Kind::Refuse:
            answer.body = WriteCallReply(RefusalReply(call, action.code, action.message), call.operationName);
            result = action.code;
            handled.summary.message = action.message;
            return;
        case Kind::Fault:
            answer.status = action.status;
            answer.body = WriteCallFault(kServerFault, action.message);
            result = "fault";
            handled.summary.message = action.message;
            return;
        case Kind::Close:
            answer.kind = HttpAnswer::Kind::CloseConnection;
            result = "fechada";
            return;
        case Kind::Html:
            answer.status = action.status;
            answer.contentType = "text/html; charset=utf-8";
            answer.body = std::string(kHtmlPage);
            result = "html";
            return;
        case Kind::Empty:
            answer.status = action.status;
            answer.body.clear();
            result = "vazio";
            return;
        case Kind::HttpError:
            answer.status = action.status;
            answer.contentType = "text/plain; charset=utf-8";
            answer.body = std::string(kPlainError);
            // The status is part of the result, so 502 is recorded as "erro-http 502".
            result = "erro-http " + std::to_string(action.status);
            return;
        }
    }

    ContractRules rules_;
    Strictness reading_;
    MaskedCopy copy_;
    std::unique_ptr<Ledger> ledger_;
    // Null when no scenario is set; Handle tests it before each match.
    std::unique_ptr<ScenarioFile> scenario_;
};

} // namespace

std::unique_ptr<CallHandler> MakeContractHandler(const ContractSettings& settings)
{
    return std::make_unique<ContractHandler>(settings);
}

} // namespace standin
