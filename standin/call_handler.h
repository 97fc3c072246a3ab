// The boundary between the stand-in's HTTPS server and its contract: one
// call's request body in, what to answer out. No network here.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "authorizer/served_calls.h"
#include "standin/accounts.h"

namespace standin {

// How the server answers one call.
struct HttpAnswer {
    enum class Kind {
        Reply,           // status, content type and body below
        CloseConnection, // close the connection without answering
    };
    Kind kind = Kind::Reply;
    int status = 200;
    std::string contentType = "text/xml; charset=utf-8";
    std::string body;
    // Wait this long before answering (or closing).
    std::chrono::milliseconds delay{0};
};

// What the log line and the exchange record say of one call.
struct CallSummary {
    std::string operation;     // the wire name; empty when the body named none
    // As the request carried it, or for the confirmations (which carry none)
    // the CNPJ of the authorization they name; empty when none.
    std::string cnpj;
    std::string authorization; // the authorization number the call granted or named; empty when none
    std::string result;        // the status code answered, "fault", or what a scenario did ("fechada", "html", ...)
    // The request as decoded, written again with every password as
    // "********"; empty when the body could not be read or the settings
    // ask for no copy.
    std::string recordedRequest;
    // The message the reply carried with its code, or the fault's text.
    std::string message{};
    // The code of the contract's rule that refused the call; empty when none did.
    std::string refusedBy{};
    // The scenario's line whose rule answered the call; 0: the contract did.
    int scenarioLine = 0;
};

struct HandledCall {
    HttpAnswer answer;
    CallSummary summary;
};

class CallHandler {
public:
    virtual ~CallHandler() = default;
    // Called from several server threads at once.
    virtual HandledCall Handle(std::string_view requestBody) = 0;
};

// What the contract's handler is made from.
struct ContractSettings {
    Accounts accounts;
    std::optional<std::filesystem::path> database; // SQLite; none: in memory
    std::optional<std::filesystem::path> scenario; // the rules that make calls fail
    // As strict as the service's own SOAP stack, or the lenient reading (--tolerante).
    authorizer::Strictness reading = authorizer::Strictness::AsServiceStack;
    // Each call's request copied with its passwords masked
    // (CallSummary::recordedRequest), for a record of the exchanges.
    bool copyRequests = true;
    // Told once of each later version of the scenario that cannot be read
    // (the earlier rules stay); empty: written to stderr.
    std::function<void(std::string_view problem)> onScenarioProblem;
};

// The service's contract: its rules over the state of each authorization,
// and the scenario's failures. Throws std::runtime_error (a message for
// people) when the database or the scenario cannot be opened or read.
std::unique_ptr<CallHandler> MakeContractHandler(const ContractSettings& settings);

} // namespace standin
