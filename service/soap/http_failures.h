// The exchange's failure texts that carry a libcurl error code and its text.
#pragma once

#include <string>

#include "service/soap/errors.h"

namespace soap {

// Resolving, connecting, the TLS handshake, or sending the request failed.
inline ENetHTTPClientException SendingFailure(int code, const std::string& text)
{
    return ENetHTTPClientException("Error sending data: (" + std::to_string(code) + ") " + text);
}

// The status line and headers of the reply did not arrive.
inline ENetHTTPClientException ReceivingFailure(int code, const std::string& text)
{
    return ENetHTTPClientException("Error receiving data: (" + std::to_string(code) + ") " + text);
}

// The body of the reply broke off.
inline ENetHTTPResponseException ReadingFailure(int code, const std::string& text)
{
    return ENetHTTPResponseException("Error reading data: (" + std::to_string(code) + ") " + text);
}

} // namespace soap
