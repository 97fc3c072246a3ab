#include "service/soap/http_exchange.h"

#include <utility>

#include "service/soap/errors.h"
#include "service/soap/http_text.h"
#include "service/soap/http_transfer.h"

namespace soap {
namespace {

constexpr char kUserAgent[] = "User-Agent: Quintaro-SOAP/" QUINTARO_VERSION;

// The final response becomes the reply body, or the exchange's error.
std::string AcceptedBody(HttpResponse response, const std::string& address)
{
    if (response.status >= 300)
        throw ENetException(response.reason + " (" + std::to_string(response.status) + ") - '" + address + "'");
    if (response.body.empty()) throw ENetException("Invalid HTTP Response: Length is 0");
    // Only these two values, whole: with a parameter such as a charset the
    // body goes on to the reader.
    if (EqualsIgnoringCase(response.contentType, "text/plain") || EqualsIgnoringCase(response.contentType, "text/html"))
        throw ENetException("Received content of invalid Content-Type setting: " + response.contentType +
                            " - SOAP expects \"text/xml\"");
    return std::move(response.body);
}

} // namespace

std::string THTTPReqResp::Execute(const std::string& request)
{
    HttpRequest http;
    http.url = url_;
    http.body = &request;
    http.headers = {kUserAgent, "Content-Type: text/xml; charset=utf-8", "SOAPAction: \"" + soapAction_ + "\"",
                    "Accept: */*"};
    http.protocols = protocols_;
    http.settings = test_;
    http.abort = abort_.get();
    return AcceptedBody(PerformHttp(http), url_);
}

std::string THTTPReqResp::Get(const std::string& url)
{
    HttpRequest http;
    http.url = url;
    http.headers = {kUserAgent, "Accept: */*"};
    http.protocols = protocols_;
    http.settings = test_;
    http.abort = abort_.get();
    return AcceptedBody(PerformHttp(http), url);
}

} // namespace soap
