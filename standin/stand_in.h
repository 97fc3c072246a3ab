// The stand-in authorizer as one object: built, it listens over HTTPS and
// answers the service's five operations on its own threads; destroyed, it
// stops after the calls in flight.
//
//   standin::StandIn authorizer(options);
//   run against authorizer.Url(), trusting authorizer.CaFile()
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/tls_versions.h"
#include "standin/accounts.h"
#include "standin/call_handler.h"
#include "standin/served_call.h"

namespace standin {

struct StandInOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = 8443; // 0: a free port, see StandIn::Url()
    tls::VersionSet tlsVersions{tls::Version::TLS12, tls::Version::TLS13};
    // The certificate's names besides localhost, 127.0.0.1 and the address
    // listened on, unless that is all of them (--nome).
    std::vector<std::string> extraNames;
    // A certificate and key of the user's own (PEM); both or neither.
    std::optional<std::filesystem::path> certificate;
    std::optional<std::filesystem::path> key;
    // Where the private CA and the server certificate are made and kept:
    // $XDG_STATE_HOME/quintaro/autorizador/ unless given.
    std::filesystem::path certificateFolder;
    Accounts accounts;
    std::optional<std::filesystem::path> database; // --banco: SQLite; none: in memory
    std::optional<std::filesystem::path> scenario; // --cenario: re-read when it changes
    std::optional<std::filesystem::path> exchangeFolder; // --trocas: the whole exchanges
    authorizer::Strictness reading = authorizer::Strictness::AsServiceStack; // --tolerante: Lenient
    // One line per call (time, operation, CNPJ, authorization, result,
    // duration), from the server's threads one at a time.
    std::function<void(std::string_view line)> onCallLine;
    // Each call as it ended, one at a time, after its line (for the reports
    // a front end writes).
    std::function<void(const ServedCall& call)> onCall;
    // Each call's summary as it was decided, before its answer is sent (so
    // that a client holding the answer finds it told), from the server's
    // threads.
    std::function<void(const CallSummary& summary)> onDecided;
    // Limits on what one connection may send and how long it may take.
    std::size_t maxBodyBytes = 1 << 20;
    std::size_t maxHeaderBytes = 16 << 10;
    std::chrono::seconds headerTimeLimit{10};
    std::chrono::seconds bodyTimeLimit{30};
    std::chrono::seconds idleTimeLimit{60};
    // How long the destructor waits for the calls in flight.
    std::chrono::seconds drainTimeLimit{10};
    unsigned threads = 0; // 0: one per two processors
    // Connections open at once, in all and from one address (0: from the
    // descriptor limit and memory; half of that per address). One more is
    // closed at once, and told in a line (the 1st, 2nd, 4th, ...).
    std::size_t maxConnections = 0;
    std::size_t maxConnectionsPerAddress = 0;
    std::function<void(std::string_view line)> onConnectionRefused;
};

class StandIn {
public:
    // Listens before it returns; throws std::runtime_error (with a message
    // for people) when the address cannot be bound or a certificate cannot
    // be made or read.
    explicit StandIn(StandInOptions options);
    // The same server answering with handler instead of the contract's
    // (accounts, database and scenario are not used): for measuring the
    // server alone.
    StandIn(StandInOptions options, std::unique_ptr<CallHandler> handler);
    // Stops accepting, finishes the calls in flight, then returns.
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // https://HOST:PORT/farmaciapopular-autorizador/services/ServicoSolicitacaoWS
    std::string Url() const;
    std::uint16_t Port() const;
    // The CA certificate (PEM) a client must trust: the private CA's, or the
    // given certificate itself.
    std::filesystem::path CaFile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// $XDG_STATE_HOME/quintaro/autorizador (~/.local/state/... when unset).
std::filesystem::path DefaultCertificateFolder();

} // namespace standin
