// The exchange's failure texts that carry a libcurl error code and its text,
// with the facts of the failure beside them.
#pragma once

#include <string>
#include <utility>

#include "net/errors.h"

namespace net {

// Resolving, connecting, the TLS handshake, or sending the request failed.
inline HttpClientError SendingFailure(int code, const std::string& text, base::TransportFacts facts = {})
{
    facts.curlCode = code;
    return HttpClientError("Error sending data: (" + std::to_string(code) + ") " + text, std::move(facts));
}

// The status line and headers of the reply did not arrive.
inline HttpClientError ReceivingFailure(int code, const std::string& text, base::TransportFacts facts = {})
{
    facts.curlCode = code;
    return HttpClientError("Error receiving data: (" + std::to_string(code) + ") " + text, std::move(facts));
}

// The body of the reply broke off.
inline HttpResponseError ReadingFailure(int code, const std::string& text, base::TransportFacts facts = {})
{
    facts.curlCode = code;
    return HttpResponseError("Error reading data: (" + std::to_string(code) + ") " + text, std::move(facts));
}

// Facts of a failure of the client's own set-up, before any connection.
inline base::TransportFacts SetupFacts(base::SetupProblem problem)
{
    base::TransportFacts facts;
    facts.stage = base::TransportStage::Setup;
    facts.setup = problem;
    return facts;
}

} // namespace net
