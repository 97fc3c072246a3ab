// HttpExchange: the HTTPS transport of a call. One POST of a request body,
// with the secure-protocol set, certificate check and failure texts of the
// exchange. It posts bytes and returns the reply's bytes; what they mean is
// the layer above's.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/tls_versions.h"
#include "base/abort_signal.h"
#include "base/exchange_record.h"

namespace net {

// The trust and the waits of a client. The program changes only caFile, from
// ServiceOptions::caFile (a stand-in service with a private CA); tests also
// shorten the waits.
struct TransportSettings {
    std::string caFile;                                   // empty: the system trust store
    std::chrono::milliseconds connectTimeout{60000};      // name resolution and connection
    std::chrono::milliseconds sendTimeout{60000};
    std::chrono::milliseconds receiveTimeout{60000};
};

// A body to post: the bytes sent, and the copy a record shows instead (its
// secrets masked).
struct RequestBody {
    const std::string& wire;
    const std::string& recorded;
};

class HttpExchange {
public:
    tls::VersionSet SecureProtocols() const { return protocols_; }
    void SecureProtocols(tls::VersionSet set) { protocols_ = set; }

    const std::string& URL() const { return url_; }
    void URL(std::string url) { url_ = std::move(url); }
    const std::string& SOAPAction() const { return soapAction_; }
    void SOAPAction(std::string action) { soapAction_ = std::move(action); }

    TransportSettings& Settings() { return settings_; }

    // When raised, a call in flight ends at once with base::AbortError.
    void Abort(std::shared_ptr<const base::AbortSignal> signal) { abort_ = std::move(signal); }
    const std::shared_ptr<const base::AbortSignal>& Abort() const { return abort_; }

    // From now on each Execute and Get records what it exchanged and hands
    // the record to observer once, after success or failure, before the
    // result or the error goes on. Empty (the default): nothing is recorded.
    void OnExchange(base::ExchangeObserver observer) { observer_ = std::move(observer); }

    // Posts the wire bytes to URL and returns the reply body, or throws the
    // exchange's error (a status of 300 or above: TransportError with the
    // body that came with it). The record gets the recorded copy.
    std::string Execute(const RequestBody& request);
    // Fetches a document by GET with the same client settings (service
    // descriptions).
    std::string Get(const std::string& url);

private:
    tls::VersionSet protocols_;
    std::string url_;
    std::string soapAction_;
    TransportSettings settings_;
    std::shared_ptr<const base::AbortSignal> abort_;
    base::ExchangeObserver observer_;
};

} // namespace net
