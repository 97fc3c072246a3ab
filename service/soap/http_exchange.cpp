#include "service/soap/http_exchange.h"

#include "service/soap/errors.h"

namespace soap {

std::string THTTPReqResp::Execute(const std::string&)
{
    throw ENetHTTPClientException("HTTPS exchange not built yet");
}

std::string THTTPReqResp::Get(const std::string&)
{
    throw ENetHTTPClientException("HTTPS exchange not built yet");
}

} // namespace soap
