/*
 * Turns a StandInOptions into a running HTTPS server. The certificate comes first, then the
 * handler and the call log, and last the server that uses all three, kept together in one Impl
 * whose declaration order is the build order. A request body goes to the handler, whose summary
 * may be told before the reply is handed back, and each ended call goes to the log. Some options
 * are moved out along the way, so the order in which they are read matters.
 */
#include "standin/stand_in.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "authorizer/endpoints.h"
#include "authorizer/service_description.h"
#include "standin/call_log.h"
#include "standin/certificates.h"
#include "standin/https_server.h"
#include "standin/tls_context.h"

namespace standin {
namespace {

ServingCertificate CertificateFor(const StandInOptions& options)
{
    // True when just one of the two is given: a certificate without a key compares true with false
    // and throws.
    if (options.certificate.has_value() != options.key.has_value())
        throw std::runtime_error("o certificado e a chave são dados juntos (--certificado e --chave)");
    // With a given pair, extraNames, address and certificateFolder go unread.
    if (options.certificate) return GivenCertificate(*options.certificate, *options.key);
    // The address listened on, unless it is all of them, so that Url() is
    // one the certificate names.
    std::vector<std::string> names = options.extraNames;
    if (!options.address.empty() && options.address != "0.0.0.0" && options.address != "::")
        names.push_back(options.address);
    // The default folder is looked up only when none was given, as the lookup throws when no home
    // folder is found.
    return PrivateCertificate(options.certificateFolder.empty() ? DefaultCertificateFolder() : options.certificateFolder,
                              names);
}

// A scenario that later cannot be read is told on stderr, the handler's default.
ContractSettings ContractSettingsFor(const StandInOptions& options)
{
    ContractSettings settings;
    settings.accounts = options.accounts;
    settings.database = options.database;
    settings.scenario = options.scenario;
    settings.reading = options.reading;
    // Only the record of the exchanges reads the masked copy.
    settings.copyRequests = options.exchangeFolder.has_value();
    return settings;
}

// Runs after Impl has moved the log's callbacks and exchangeFolder out of options, so what to
// record is asked of the log.
ServerSettings ServerSettingsFor(const StandInOptions& options, CallLog& log)
{
    ServerSettings settings;
    settings.address = options.address;
    settings.port = options.port;
    settings.threads = options.threads;
    // Filled by position: the four durations share a type, so swapping two would still compile.
    settings.limits = {options.maxBodyBytes,   options.maxHeaderBytes, options.headerTimeLimit,
                       options.bodyTimeLimit,  options.idleTimeLimit,  options.drainTimeLimit,
                       options.maxConnections, options.maxConnectionsPerAddress};
    if (options.onConnectionRefused)
        settings.onRefused = [tell = options.onConnectionRefused](const RefusedConnection& refused) {
            // Limit 64, fromAddress true and refused 4 read "64 conexões desse endereço é o limite
            // (4 recusadas até agora)".
            tell("Conexão de " + refused.address + " recusada: " + std::to_string(refused.limit) + " conexões " +
                 (refused.fromAddress ? "desse endereço" : "ao todo") + " é o limite (" +
                 std::to_string(refused.refused) + " recusadas até agora)");
        };
    settings.describe = [](const std::string& address) { return authorizer::ServiceDescription(address); };
    // Holds the log by reference, so the log has to outlive the server.
    if (log.Wanted()) settings.onCall = [&log](const ServedCall& call) { log.Note(call); };
    settings.keepReplyHead = log.KeepsExchanges();
    return settings;
}

// Tells each call's summary before the server sends its answer.
class TellingHandler : public CallHandler {
public:
    TellingHandler(std::unique_ptr<CallHandler> handler, std::function<void(const CallSummary&)> onDecided)
        : handler_(std::move(handler)), onDecided_(std::move(onDecided))
    {
    }
    // The callback runs on the calling thread before the reply is returned, so a slow one delays
    // the answer. Nothing here takes a lock.
    HandledCall Handle(std::string_view requestBody) override
    {
        HandledCall handled = handler_->Handle(requestBody);
        onDecided_(handled.summary);
        return handled;
    }

private:
    std::unique_ptr<CallHandler> handler_;
    std::function<void(const CallSummary&)> onDecided_;
};

std::unique_ptr<CallHandler> Told(std::unique_ptr<CallHandler> handler,
                                  std::function<void(const CallSummary&)> onDecided)
{
    // Calling an empty std::function throws, so without a callback the handler goes unwrapped.
    if (!onDecided) return handler;
    return std::make_unique<TellingHandler>(std::move(handler), std::move(onDecided));
}

} // namespace

struct StandIn::Impl {
    Impl(StandInOptions& options, std::unique_ptr<CallHandler> h)
        : certificate(CertificateFor(options)), handler(Told(std::move(h), std::move(options.onDecided))),
          log(std::move(options.onCallLine), std::move(options.exchangeFolder), std::move(options.onCall)),
          server(ServerSettingsFor(options, log), ServerTlsContext(options.tlsVersions, certificate), *handler)
    {
    }

    // Members are built in this order and destroyed in reverse: the server's initialiser already
    // uses the other three.
    ServingCertificate certificate;
    std::unique_ptr<CallHandler> handler;
    CallLog log;
    // Last: it stops, and stops calling the others, first.
    HttpsServer server;
};

// Copies options instead of moving them: arguments are evaluated in no fixed order, and
// ContractSettingsFor might read a moved-from object.
StandIn::StandIn(StandInOptions options) : StandIn(options, MakeContractHandler(ContractSettingsFor(options))) {}

StandIn::StandIn(StandInOptions options, std::unique_ptr<CallHandler> handler)
    : impl_(std::make_unique<Impl>(options, std::move(handler)))
{
}

// Defaulted here, where Impl is complete, as unique_ptr needs to delete it.
StandIn::~StandIn() = default;

std::string StandIn::Url() const
{
    return "https://" + impl_->server.UrlHost() + ":" + std::to_string(Port()) + std::string(authorizer::ServicePath);
}

// The server's own port, which differs from options.port when that is 0.
std::uint16_t StandIn::Port() const { return impl_->server.Port(); }

std::filesystem::path StandIn::CaFile() const { return impl_->certificate.caFile; }

std::filesystem::path DefaultCertificateFolder()
{
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    const char* state = std::getenv("XDG_STATE_HOME");
    // An empty value fails this test too and falls through to HOME.
    if (state && state[0] == '/') return std::filesystem::path(state) / "quintaro" / "autorizador";
    std::filesystem::path home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else {
        passwd entry{};
        passwd* user = nullptr;
        char buffer[4096];
        // A user without an entry gives 0 with a null user, hence both tests. pw_dir points into
        // buffer, so it is copied into home before the block ends.
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &user) == 0 && user && user->pw_dir) home = user->pw_dir;
    }
    // Never a folder relative to wherever the program was started.
    if (home.empty() || !home.is_absolute())
        throw std::runtime_error("não foi possível achar a pasta pessoal do usuário para guardar os certificados do "
                                 "autorizador: defina HOME ou XDG_STATE_HOME, ou dê --certificado e --chave");
    return home / ".local" / "state" / "quintaro" / "autorizador";
}

} // namespace standin
