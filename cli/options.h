// quintaro-cli's command line, read into typed requests. Reading checks
// every value and touches nothing but the --ca-file it is given, so a
// command line that cannot run fails here, before anything is sent or
// written.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/tls_versions.h"

namespace quintaro::cli {

inline constexpr char kProgramName[] = "quintaro-cli";

// The command line cannot be run; the message names the option and what it
// accepts, and never repeats a value it was given.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which service, and how the result is shown: what every command that
// reaches the service takes, with the same options.
struct ServiceChoice {
    bool production = false;  // the production host instead of homologation
    std::string endpoint;     // another service address (https); empty: the built-in host
    std::string caFile;       // the CA that vouches for it; empty: the system trust store
    bool json = false;

    friend bool operator==(const ServiceChoice&, const ServiceChoice&) = default;
};

// What every command that sends the credentials takes besides: the
// pharmacy's fields, where its record goes, and the consent a sale in
// production needs.
struct PharmacyChoice : ServiceChoice {
    // Each given one replaces the settings file's, as the window shows it:
    // the CNPJ and the seller's CPF masked, whichever way they were typed.
    std::optional<std::string> cnpj;
    std::optional<std::string> pharmacyLogin;
    std::optional<std::string> sellerCpf;
    std::string transcript;   // the record goes here; empty: a new file in TranscriptFolder()
    bool supportReport = false;  // the report for support follows the result (--relatorio)
    bool productionConfirmed = false;  // --producao is meant: no question on the terminal

    friend bool operator==(const PharmacyChoice&, const PharmacyChoice&) = default;
};

// `quintaro-cli run`: one test run, as the window's button starts it.
struct RunOptions : PharmacyChoice {
    int buyer = 1;     // 1..kTestChoiceCount, in the window's order
    int medicine = 1;  // likewise
    tls::VersionSet tlsVersions = tls::StartingChoice();  // phase 1's, as the window starts
    bool sendTimeOfDay = false;
    bool save = false;        // write the fields to the settings file, as the window does
    // A run that stops with its authorization open, for any reason but a
    // signal, sends the reversal at once.
    bool reverseOnStop = false;
    // Against a stand-in authorizer started in this process, with the trial
    // pharmacy's fields instead of the settings file's (--autorizador-local).
    bool localAuthorizer = false;
    std::string scenario;  // the stand-in's scenario file; empty: none
    std::string junit;     // the JUnit report goes here; empty: none

    friend bool operator==(const RunOptions&, const RunOptions&) = default;
};

// `quintaro-cli estornar`: phase 4 alone, for an authorization a stopped
// run left open; either named with its medicine, or read from the run's
// record (its transcript or its JSON report).
struct ReverseOptions : PharmacyChoice {
    std::string authorization;  // digits
    std::string barcode;        // 13 digits
    std::string record;         // a record's path

    friend bool operator==(const ReverseOptions&, const ReverseOptions&) = default;
};

// `quintaro-cli diagnose`: which part of the way to the service fails. It
// takes the service options alone: it sends no credentials.
struct DiagnoseOptions : ServiceChoice {
    friend bool operator==(const DiagnoseOptions&, const DiagnoseOptions&) = default;
};

// `quintaro-cli autorizador`: the stand-in authorizer, serving until a
// signal. The accounts it accepts come as run's fields do.
struct StandInCommandOptions {
    std::string address = "127.0.0.1";  // an IP literal, without brackets
    std::uint16_t port = 8443;          // 0: a free one
    bool allowNetwork = false;          // an address other than loopback is meant
    tls::VersionSet tlsVersions = tls::SetOf(tls::VersionsWhere<&tls::VersionRow::libraryDefault>());
    std::vector<std::string> names;     // the made certificate's further names
    std::string certificate;            // both or neither
    std::string key;
    std::optional<std::string> pharmacyLogin;
    std::optional<std::string> sellerCpf;  // masked, as run keeps it
    std::string database;
    std::string scenario;
    std::string exchangeFolder;
    std::size_t maxConnections = 0;           // 0: from the descriptor limit and memory
    std::size_t maxConnectionsPerAddress = 0; // 0: half of maxConnections
    bool tolerant = false; // read calls leniently, not as the service's stack does
    std::string junit;     // a JUnit report of the calls, written when it stops; empty: none
    std::string journal;   // a JSON line per call is added here as each ends; empty: none
    bool listCodes = false; // print the table of refusal codes instead of serving

    friend bool operator==(const StandInCommandOptions&, const StandInCommandOptions&) = default;
};

// `quintaro-cli relatorio`: the report for support of a run, made again
// from its record.
struct SupportReportOptions {
    std::string record;  // a record's path; empty: the newest in TranscriptFolder()

    friend bool operator==(const SupportReportOptions&, const SupportReportOptions&) = default;
};

// --help, for the program (command empty) or for one command.
struct HelpRequest {
    std::string command;
    friend bool operator==(const HelpRequest&, const HelpRequest&) = default;
};

struct VersionRequest {
    friend bool operator==(const VersionRequest&, const VersionRequest&) = default;
};

// What a command line asks for. A further command adds its options here
// and a line to the command table.
using Invocation =
    std::variant<HelpRequest, VersionRequest, RunOptions, DiagnoseOptions, ReverseOptions, StandInCommandOptions,
                 SupportReportOptions>;

// The arguments after the program's name. Throws UsageError.
Invocation ParseCommandLine(const std::vector<std::string>& args);

// The command names, and the options of one command (none for a name that
// is no command), in the order the parser knows them; the hand-written help
// must name each.
std::vector<std::string_view> CommandNames();
std::vector<std::string_view> OptionNamesOf(std::string_view command);

} // namespace quintaro::cli
