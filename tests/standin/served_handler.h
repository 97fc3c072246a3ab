// What the server tests serve: a CallHandler that answers by a script, and
// an HttpsServer on a free loopback port with the test PKI's certificate.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "authorizer/endpoints.h"
#include "standin/https_server.h"
#include "standin/tls_context.h"
#include "tests/support/test_pki.h"

namespace standintest {

// Built from the authorizer's own constant, so tests post to whatever path it names and need no
// second copy. As an inline variable it is one object across the test sources that include it.
inline const std::string kPath(authorizer::ServicePath);

// Each call goes two ways: its body is recorded under the lock, then the script makes the answer
// with the lock released. Server threads may therefore run the script at the same time, and a
// script that touches shared state must synchronise it itself.
class ScriptedHandler : public standin::CallHandler {
public:
    using Script = std::function<standin::HandledCall(std::string_view body)>;
    // By default: 200 with the body echoed.
    ScriptedHandler() : script_([](std::string_view body) { return Echo(body); }) {}
    explicit ScriptedHandler(Script script) : script_(std::move(script)) {}

    standin::HandledCall Handle(std::string_view body) override
    {
        {
            // The inner block ends the lock before the script runs. A script that blocks, as the
            // shutdown test's does, would otherwise hold up Bodies() and the next call.
            const std::lock_guard lock(mutex_);
            bodies_.emplace_back(body);
        }
        return script_(body);
    }
    // Returns a copy, since a server thread may append while the test reads. The order is that in
    // which calls took the lock.
    std::vector<std::string> Bodies() const
    {
        const std::lock_guard lock(mutex_);
        return bodies_;
    }

    // A body of "<a/>" comes back as "<eco><a/></eco>". The status is left at its default.
    static standin::HandledCall Echo(std::string_view body)
    {
        standin::HandledCall call;
        call.answer.body = "<eco>" + std::string(body) + "</eco>";
        call.summary.operation = "eco";
        call.summary.result = "00S";
        return call;
    }

private:
    Script script_;
    mutable std::mutex mutex_;
    std::vector<std::string> bodies_;
};

// The calls a server reported, copied.
struct ReportedCall {
    standin::CallSummary summary;
    std::string requestLine;
    std::string soapAction;
    std::string replyHead;
    std::string replyBody;
    bool answered;
};

class CallReports {
public:
    void Add(const standin::ServedCall& call)
    {
        const std::lock_guard lock(mutex_);
        // The values fill ReportedCall by position, so their order must follow the order of its
        // fields.
        calls_.push_back({call.summary, std::string(call.requestLine), std::string(call.soapAction),
                          std::string(call.replyHead), std::string(call.replyBody), call.answered});
    }
    std::vector<ReportedCall> All() const
    {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<ReportedCall> calls_;
};

inline standin::ServerSettings TestSettings(CallReports* reports = nullptr)
{
    standin::ServerSettings settings;
    settings.threads = 2;
    settings.describe = [](const std::string& address) { return "<descricao endereco=\"" + address + "\"/>"; };
    if (reports) {
        // Only the pointer is captured, so the CallReports must outlive the server that uses these
        // settings.
        settings.onCall = [reports](const standin::ServedCall& call) { reports->Add(call); };
        settings.keepReplyHead = true;
    }
    return settings;
}

inline std::unique_ptr<standin::HttpsServer> Serve(standin::CallHandler& handler,
                                                    standin::ServerSettings settings = TestSettings(),
                                                    tls::VersionSet versions = {tls::Version::TLS12,
                                                                                tls::Version::TLS13})
{
    const auto files = testsupport::TestPki::Get().Files(testsupport::TestCert::Localhost);
    return std::make_unique<standin::HttpsServer>(
        std::move(settings), standin::ServerTlsContext(versions, {files.cert, files.key, files.cert}), handler);
}

} // namespace standintest
