#include "net/http_exchange.h"

#include <chrono>
#include <exception>
#include <utility>

#include "net/errors.h"
#include "net/http_text.h"
#include "net/http_transfer.h"

namespace net {
namespace {

constexpr char kUserAgent[] = "User-Agent: Quintaro-SOAP/" QUINTARO_VERSION;

// The facts of a reply the exchange refuses.
base::TransportFacts RefusedReply(const HttpResponse& response, base::ReplyProblem problem)
{
    base::TransportFacts facts;
    facts.stage = base::TransportStage::Receive;
    facts.reply = problem;
    facts.httpStatus = response.status;
    facts.contentType = response.contentType;
    facts.address = response.url;
    facts.proxy = response.proxy;
    return facts;
}

// The final response becomes the reply body, or the exchange's error.
std::string AcceptedBody(HttpResponse response, const std::string& address)
{
    if (response.status >= 300) {
        // The text names the status alone; what the body says is the caller's to read.
        throw TransportError(response.reason + " (" + std::to_string(response.status) + ") - '" + address + "'",
                             RefusedReply(response, base::ReplyProblem::ErrorStatus), std::move(response.body));
    }
    if (response.body.empty())
        throw TransportError("Invalid HTTP Response: Length is 0", RefusedReply(response, base::ReplyProblem::Empty));
    // Only these two values, whole: with a parameter such as a charset the
    // body goes on to the reader.
    if (text::EqualsIgnoringCase(response.contentType, "text/plain") ||
        text::EqualsIgnoringCase(response.contentType, "text/html"))
        throw TransportError("Received content of invalid Content-Type setting: " + response.contentType +
                                " - SOAP expects \"text/xml\"",
                            RefusedReply(response, base::ReplyProblem::NotXmlContentType));
    return std::move(response.body);
}

// The exchange and its verdict; with an observer, recorded and handed over
// before the body is returned or the error thrown. The record shows the
// request as recorded, never the bytes sent.
std::string Exchange(HttpRequest& http, const std::string* recordedBody, const std::string& address,
                     const base::ExchangeObserver& observer)
{
    if (!observer) return AcceptedBody(PerformHttp(http), address);

    base::ExchangeRecord record;
    record.started = std::chrono::system_clock::now();
    const auto start = std::chrono::steady_clock::now();
    // As asked; the transfer notes where it ended up.
    record.method = http.body ? "POST" : "GET";
    record.url = http.url;
    if (recordedBody) record.requestBody = *recordedBody;
    const auto handOver = [&] {
        record.duration =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        observer(record);
    };
    http.record = &record;
    std::string body;
    try {
        body = AcceptedBody(PerformHttp(http), address);
    } catch (const std::exception& e) {
        record.error = e.what();
        handOver();
        throw;
    }
    handOver();
    return body;
}

} // namespace

std::string HttpExchange::Execute(const RequestBody& request)
{
    HttpRequest http;
    http.url = url_;
    http.body = &request.wire;
    http.headers = {kUserAgent, "Content-Type: text/xml; charset=utf-8", "SOAPAction: \"" + soapAction_ + "\"",
                    "Accept: */*"};
    http.protocols = protocols_;
    http.settings = settings_;
    http.abort = abort_.get();
    return Exchange(http, &request.recorded, url_, observer_);
}

std::string HttpExchange::Get(const std::string& url)
{
    HttpRequest http;
    http.url = url;
    http.headers = {kUserAgent, "Accept: */*"};
    http.protocols = protocols_;
    http.settings = settings_;
    http.abort = abort_.get();
    return Exchange(http, nullptr, url, observer_);
}

} // namespace net
