/*
 * Turns the words of a command line into one typed request, or throws UsageError. ParseCommandLine
 * settles help and version itself, then finds the command in a table whose entry parses the
 * remaining words. ParseOptions looks each option up in the command's own table and in those of
 * the groups its options struct derives from; the entry found checks the value and stores it in
 * that struct. Rules that span several options run after that loop, so the order on the line does
 * not matter to them. Files and folders named by options are only looked at, neither read nor
 * created.
 */
#include "cli/options.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <memory>
#include <span>
#include <type_traits>

#include "core/text/field_masks.h"
#include "core/run/test_catalog.h"
#include "base/ascii_text.h"

namespace quintaro::cli {
namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kHelpShortOption = "-h";
constexpr std::string_view kVersionOption = "--version";
// ParseOptions also refuses a separate value that begins this way: "--login --x" is reported as a
// missing value, while "--login=--x" passes the value on.
constexpr std::string_view kOptionPrefix = "--";
// Unknown options that look like a password get a word on where passwords come from.
constexpr std::string_view kPasswordOptionPrefix = "--senha";

// The masked text of a CNPJ or CPF typed either as the window shows it or as
// its digits alone; none when it is neither, or incomplete.
std::optional<std::string> MaskedText(std::string_view typed, std::string_view layout)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isDigitPosition = [](char c) { return c == '0'; };
    // A zero in the layout marks a place for a digit; any other character is punctuation that must
    // stand as it is.
    const auto digitPositions = static_cast<std::size_t>(std::count_if(layout.begin(), layout.end(), isDigitPosition));
    // Digits alone: each zero of a copy of the layout gives way to the next typed digit, so
    // 12345678901 comes back as 123.456.789-01. The equal counts keep the digit iterator from
    // running past the typed text.
    if (typed.size() == digitPositions && std::all_of(typed.begin(), typed.end(), isDigit)) {
        std::string text(layout);
        auto digit = typed.begin();
        for (char& c : text)
            if (isDigitPosition(c)) c = *digit++;
        return text;
    }
    // Only the punctuated form is left. Equal lengths let one index walk both texts, and an
    // incomplete number ends here.
    if (typed.size() != layout.size()) return std::nullopt;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        // A digit place takes any digit and any other place only the layout's own character, so
        // 123-456-789-01 is refused as a CPF.
        if (isDigitPosition(layout[i]) ? !isDigit(typed[i]) : typed[i] != layout[i]) return std::nullopt;
    }
    return std::string(typed);
}

// A choice among the test buyers or medicines: 1 up to their count.
std::optional<int> ChoiceNumber(std::string_view text)
{
    int number = 0;
    // from_chars skips no spaces and takes no plus sign, and it stops at the first character it
    // cannot use. Comparing the end with the text's end is what refuses "3x", which would
    // otherwise read as 3.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (number < 1 || number > static_cast<int>(kTestChoiceCount)) return std::nullopt;
    return number;
}

// A count of 1 or more.
bool ReadCount(std::string_view text, std::size_t& count)
{
    // A number too large for the type comes back as an error, not as a wrapped value. Zero is
    // refused because in the fields this fills it already means that no limit was given.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc() && end == text.data() + text.size() && count > 0;
}

// The window's boxes, by their words.
std::optional<tls::Version> TlsVersionNamed(std::string_view name)
{
    // A row without an option word cannot be chosen by name. Without the emptiness test, the empty
    // word in "1.1,,1.2" would match such a row instead of being refused.
    for (const tls::VersionRow& row : tls::kVersions)
        if (!row.option.empty() && text::EqualsIgnoringCase(name, row.option)) return row.version;
    return std::nullopt;
}

// The window with no box ticked: the empty set, the TLS library's defaults.
bool NamesLibraryDefaults(std::string_view list)
{
    return text::EqualsIgnoringCase(list, "padrao") || text::EqualsIgnoringCase(list, "padrão");
}

// A comma-separated list of versions, each word as named gives it.
std::optional<tls::VersionSet> VersionList(std::string_view list,
                                           std::optional<tls::Version> (*named)(std::string_view word))
{
    tls::VersionSet versions;
    while (true) {
        const std::size_t comma = list.find(',');
        // For "1.1,1.2" the comma is at 3, so the first word is "1.1" and four characters are
        // dropped. The second round finds no comma, and substr up to npos takes all of "1.2".
        const std::optional<tls::Version> version = named(list.substr(0, comma));
        if (!version) return std::nullopt;
        versions.Include(*version);
        // The return comes after the last word is included. A trailing comma leaves an empty word
        // for one more round, so "1.1," is refused by TlsVersionNamed rather than read as "1.1".
        if (comma == std::string_view::npos) return versions;
        list.remove_prefix(comma + 1);
    }
}

// The word for the defaults counts only as the whole list; in "padrao,1.2" it is looked up like
// any version word. An empty set is thus a valid answer, distinct from nullopt, which means a list
// that cannot be read.
std::optional<tls::VersionSet> TlsVersionList(std::string_view list)
{
    if (NamesLibraryDefaults(list)) return tls::VersionSet();
    return VersionList(list, TlsVersionNamed);
}

// What a server may accept: the versions the TLS library speaks, by their numbers.
std::optional<tls::Version> ServedVersionNumbered(std::string_view number)
{
    // The number must match exactly, and a row the library does not speak is passed over even when
    // its number matches.
    for (const tls::VersionRow& row : tls::kVersions)
        if (row.librarySpeaks && row.number == number) return row.version;
    return std::nullopt;
}

// An absolute https address with a host, as libcurl reads it.
bool IsHttpsAddress(const std::string& address)
{
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return false;
    const auto part = [&url](CURLUPart which) {
        char* text = nullptr;
        if (curl_url_get(url.get(), which, &text, 0) != CURLUE_OK || !text) return std::string();
        // curl_url_get hands over a string that the caller must release with curl_free; the owner
        // does so even if the copy below throws. A part that is missing comes back as an empty
        // string, which fails either test on the return line.
        const std::unique_ptr<char, decltype(&curl_free)> owned(text, curl_free);
        return std::string(text);
    };
    return part(CURLUPART_SCHEME) == "https" && !part(CURLUPART_HOST).empty();
}

// The error_code overload turns a missing path or a folder that cannot be searched into false
// instead of an exception. An empty path fails too, so a field checked here is empty only when its
// option was not given, which CheckRun and CheckStandIn rely on.
bool IsReadableFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}

// False for a path that does not exist as well, so --banco can refuse a folder and still accept a
// file yet to be made.
bool IsDirectory(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

constexpr std::string_view kScenarioAccepts = "um arquivo de cenário que exista e possa ser lido";
constexpr std::string_view kLoginAccepts = "o login da farmácia, não vazio";
constexpr std::string_view kSellerCpfAccepts = "o CPF do vendedor, como 123.456.789-01 ou só os 11 dígitos";

// "HOST:PORT" with an IPv4 literal or "localhost", or "[IPv6]:PORT"; the
// port 0 to 65535. The host comes without its brackets.
bool TakeListenAddress(StandInCommandOptions& options, std::string_view text)
{
    // The last colon splits host from port because an IPv6 address has colons of its own:
    // "[::1]:8443" gives "[::1]" and "8443".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    // The 16-bit field makes from_chars do the range check: 65535 is read, 65536 is an error, and
    // so is a minus sign. The port is stored before the host is checked; if the host then fails,
    // ParseOptions throws and the whole struct is dropped.
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), options.port);
    if (port.empty() || error != std::errc() || end != port.data() + port.size()) return false;
    // No name is resolved here: inet_pton below and IsLoopback later read literals only, so the
    // one accepted name becomes its literal first.
    if (host == "localhost") host = "127.0.0.1";
    // The brackets choose the address family. "::1:8443" without them is tried as IPv4 and
    // refused, and "[]" is too short to be stripped, so it fails the same way.
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    options.address = std::string(bracketed ? host.substr(1, host.size() - 2) : host);
    // Room for an IPv6 address, the larger of the two; the bytes themselves are not used, only
    // whether the text could be read.
    std::array<unsigned char, 16> bytes{};
    return ::inet_pton(bracketed ? AF_INET6 : AF_INET, options.address.c_str(), bytes.data()) == 1;
}

// 127.0.0.0/8 or ::1: reachable from this machine alone.
bool IsLoopback(const std::string& address)
{
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(AF_INET, address.c_str(), bytes.data()) == 1) return bytes[0] == 127;
    static constexpr std::array<unsigned char, 16> kLoopback6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return ::inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1 && bytes == kLoopback6;
}

// A name for a certificate: a host name or an IP literal.
bool IsCertificateName(std::string_view name)
{
    // The colon is let through for IPv6 literals. This checks the length and the characters, not
    // how they are arranged.
    return !name.empty() && name.size() <= 253 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == ':';
    });
}

// One option of a command: its name, whether a value follows, what it
// accepts (for the messages) and how it takes its value; false when the
// value is not one it accepts.
template <class Options>
struct Option {
    std::string_view name;
    bool takesValue;
    std::string_view accepts;
    // A plain function pointer, so an entry's lambda can capture nothing and the tables can be
    // constexpr. It may store the value before returning false, because ParseOptions then throws
    // and drops the struct. The view points into the arguments, so whatever is kept must be
    // copied.
    bool (*take)(Options& options, std::string_view value);
    std::string_view formerName = {};  // still accepted, so that no script breaks
};

// The options of every command that reaches the service.
constexpr Option<ServiceChoice> kServiceOptions[] = {
    {"--producao", false, "", [](ServiceChoice& o, std::string_view) { return o.production = true; }},
    {"--endpoint", true, "um endereço https:// com o nome do servidor, como https://autorizador.exemplo:8443/servico",
     [](ServiceChoice& o, std::string_view v) {
         // Stored before it is checked because libcurl needs a null-terminated string, which a
         // view does not promise.
         o.endpoint = std::string(v);
         return IsHttpsAddress(o.endpoint);
     }},
    {"--ca-file", true, "um arquivo de certificados PEM que exista e possa ser lido",
     [](ServiceChoice& o, std::string_view v) {
         o.caFile = std::string(v);
         return IsReadableFile(o.caFile);
     }},
    {"--json", false, "", [](ServiceChoice& o, std::string_view) { return o.json = true; }},
};

// The options of every command that sends the credentials.
constexpr Option<PharmacyChoice> kPharmacyOptions[] = {
    {"--cnpj", true, "o CNPJ da farmácia, como 12.345.678/0001-95 ou só os 14 dígitos",
     [](PharmacyChoice& o, std::string_view v) { return (o.cnpj = MaskedText(v, kCnpjLayout)).has_value(); }},
    {"--login", true, kLoginAccepts,
     [](PharmacyChoice& o, std::string_view v) {
         // The emptiness check below means that a login that is set holds at least one character.
         o.pharmacyLogin = std::string(v);
         return !v.empty();
     }},
    {"--cpf-vendedor", true, kSellerCpfAccepts,
     [](PharmacyChoice& o, std::string_view v) { return (o.sellerCpf = MaskedText(v, kCpfLayout)).has_value(); }},
    {"--relatorio", false, "", [](PharmacyChoice& o, std::string_view) { return o.supportReport = true; }},
    {"--transcript", true, "o caminho de um arquivo para o registro do teste",
     [](PharmacyChoice& o, std::string_view v) {
         o.transcript = std::string(v);
         return !v.empty();
     }},
    {"--confirmar-producao", false, "",
     [](PharmacyChoice& o, std::string_view) { return o.productionConfirmed = true; }},
};

// The options of `run` besides those.
constexpr Option<RunOptions> kRunOptions[] = {
    {"--comprador", true, "um número de 1 a 5: o comprador de teste, na ordem da janela",
     [](RunOptions& o, std::string_view v) {
         const auto n = ChoiceNumber(v);
         // The 0 stands in for a number that was refused. It lies outside the valid range but
         // never leaves the parser, since the false returned below ends in a UsageError.
         o.buyer = n.value_or(0);
         return n.has_value();
     }},
    {"--medicamento", true, "um número de 1 a 5: o medicamento de teste, na ordem da janela",
     [](RunOptions& o, std::string_view v) {
         const auto n = ChoiceNumber(v);
         o.medicine = n.value_or(0);
         return n.has_value();
     }},
    {"--tls", true,
     "uma lista separada por vírgulas de 1.0, 1.1, 1.2, ssl2 e ssl3, como 1.1,1.2, ou padrao (nenhuma caixa "
     "marcada)",
     [](RunOptions& o, std::string_view v) {
         const auto versions = TlsVersionList(v);
         // A repeated --tls replaces the earlier list; it does not add to it.
         if (versions) o.tlsVersions = *versions;
         return versions.has_value();
     }},
    {"--enviar-hora", false, "", [](RunOptions& o, std::string_view) { return o.sendTimeOfDay = true; }},
    {"--salvar", false, "", [](RunOptions& o, std::string_view) { return o.save = true; }},
    {"--estornar-se-parar", false, "", [](RunOptions& o, std::string_view) { return o.reverseOnStop = true; }},
    {"--autorizador-local", false, "", [](RunOptions& o, std::string_view) { return o.localAuthorizer = true; }},
    {"--cenario", true, kScenarioAccepts,
     [](RunOptions& o, std::string_view v) {
         o.scenario = std::string(v);
         return IsReadableFile(o.scenario);
     }},
    {"--junit", true, "o caminho de um arquivo para o relatório JUnit",
     [](RunOptions& o, std::string_view v) {
         o.junit = std::string(v);
         return !v.empty();
     }},
};

// What the stand-in started in the process decides for itself.
void CheckRun(const RunOptions& options)
{
    if (!options.localAuthorizer) {
        if (!options.scenario.empty()) throw UsageError("--cenario só vale com --autorizador-local");
        return;
    }
    // These strings are empty only when their options were not given, since each option refuses an
    // empty value. Testing for emptiness is therefore enough to tell that one was used.
    if (options.production || !options.endpoint.empty() || !options.caFile.empty())
        throw UsageError("--autorizador-local já diz o endereço e a autoridade do serviço: não o combine com "
                         "--producao, --endpoint ou --ca-file");
    if (options.save)
        throw UsageError("--autorizador-local usa os dados da farmácia de teste: não o combine com --salvar, que "
                         "os gravaria no Quintaro.ini");
}

bool AllDigits(std::string_view text)
{
    // all_of is true for an empty text, so the emptiness test is what refuses "--autorizacao=" and
    // keeps an empty number meaning "not given" in CheckReversal.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The longest authorization number taken; the service's have sixteen digits.
constexpr std::size_t kMaxAuthorizationDigits = 30;

// The options of `estornar` besides those.
constexpr Option<ReverseOptions> kReverseOptions[] = {
    {"--autorizacao", true, "o número da autorização, só dígitos",
     [](ReverseOptions& o, std::string_view v) {
         o.authorization = std::string(v);
         return AllDigits(v) && v.size() <= kMaxAuthorizationDigits;
     }},
    {"--medicamento", true, "um número de 1 a 5: o medicamento de teste, na ordem da janela",
     [](ReverseOptions& o, std::string_view v) {
         const auto n = ChoiceNumber(v);
         // Choices count from 1 and captions from 0, so choice 1 reads index 0. This fills the
         // same field as --codigo-barras; when both are given, the later one on the line wins.
         if (n) o.barcode = std::string(BarcodeOf(kTestMedicineCaptions.at(static_cast<std::size_t>(*n - 1))));
         return n.has_value();
     }},
    {"--codigo-barras", true, "o código de barras do medicamento, 13 dígitos",
     [](ReverseOptions& o, std::string_view v) {
         o.barcode = std::string(v);
         return AllDigits(v) && v.size() == kBarcodeLength;
     }},
    {"--registro", true, "o registro de um teste (o arquivo de registro ou o JSON de --json)",
     [](ReverseOptions& o, std::string_view v) {
         o.record = std::string(v);
         return !v.empty();
     }},
};

// The options of `autorizador`.
constexpr Option<StandInCommandOptions> kStandInOptions[] = {
    {"--escutar", true, "um endereço IP e uma porta, como 127.0.0.1:8443 ou [::1]:8443 (porta 0: uma livre)",
     [](StandInCommandOptions& o, std::string_view v) { return TakeListenAddress(o, v); }},
    {"--permitir-rede", false, "", [](StandInCommandOptions& o, std::string_view) { return o.allowNetwork = true; }},
    {"--tls", true, "uma lista separada por vírgulas de 1.0, 1.1, 1.2 e 1.3, como 1.2,1.3",
     [](StandInCommandOptions& o, std::string_view v) {
         // Uses VersionList directly, so the word for the library's defaults, which run accepts,
         // is refused here.
         const auto versions = VersionList(v, ServedVersionNumbered);
         if (versions) o.tlsVersions = *versions;
         return versions.has_value();
     }},
    {"--nome", true, "um nome do servidor ou um endereço IP, como autorizador.teste",
     [](StandInCommandOptions& o, std::string_view v) {
         // Adds to the list instead of replacing it, so --nome can be given several times to put
         // several names in the certificate.
         o.names.emplace_back(v);
         return IsCertificateName(v);
     }},
    {"--certificado", true, "um arquivo PEM com o certificado do servidor, que exista e possa ser lido",
     [](StandInCommandOptions& o, std::string_view v) {
         o.certificate = std::string(v);
         return IsReadableFile(o.certificate);
     }},
    {"--chave", true, "um arquivo PEM com a chave do certificado, que exista e possa ser lido",
     [](StandInCommandOptions& o, std::string_view v) {
         o.key = std::string(v);
         return IsReadableFile(o.key);
     }},
    {"--login", true, kLoginAccepts,
     [](StandInCommandOptions& o, std::string_view v) {
         o.pharmacyLogin = std::string(v);
         return !v.empty();
     }},
    {"--cpf-vendedor", true, kSellerCpfAccepts,
     [](StandInCommandOptions& o, std::string_view v) {
         return (o.sellerCpf = MaskedText(v, kCpfLayout)).has_value();
     }},
    {"--banco", true, "o caminho de um arquivo de banco SQLite (feito se não existir)",
     [](StandInCommandOptions& o, std::string_view v) {
         o.database = std::string(v);
         return !v.empty() && !IsDirectory(o.database);
     }},
    {"--cenario", true, kScenarioAccepts,
     [](StandInCommandOptions& o, std::string_view v) {
         o.scenario = std::string(v);
         return IsReadableFile(o.scenario);
     }},
    // Its former name is the run's record everywhere else.
    {"--trocas", true, "uma pasta para as trocas inteiras (feita se não existir)",
     [](StandInCommandOptions& o, std::string_view v) {
         o.exchangeFolder = std::string(v);
         std::error_code error;
         // A path that does not exist yet is accepted, and one that does must be a folder, so a
         // plain file of that name is refused.
         return !v.empty() && (!std::filesystem::exists(o.exchangeFolder, error) || IsDirectory(o.exchangeFolder));
     },
     "--registro"},
    {"--conexoes", true, "um número de conexões, 1 ou mais",
     [](StandInCommandOptions& o, std::string_view v) { return ReadCount(v, o.maxConnections); }},
    {"--conexoes-por-endereco", true, "um número de conexões, 1 ou mais",
     [](StandInCommandOptions& o, std::string_view v) { return ReadCount(v, o.maxConnectionsPerAddress); }},
    {"--tolerante", false, "", [](StandInCommandOptions& o, std::string_view) { return o.tolerant = true; }},
    {"--codigos", false, "", [](StandInCommandOptions& o, std::string_view) { return o.listCodes = true; }},
    {"--junit", true, "o caminho de um arquivo para o relatório JUnit",
     [](StandInCommandOptions& o, std::string_view v) {
         o.junit = std::string(v);
         return !v.empty();
     }},
    {"--diario", true, "o caminho de um arquivo para o diário das chamadas",
     [](StandInCommandOptions& o, std::string_view v) {
         o.journal = std::string(v);
         return !v.empty();
     }},
};

// The options of `relatorio`.
constexpr Option<SupportReportOptions> kSupportReportOptions[] = {
    {"--registro", true, "o registro de um teste (o arquivo de registro)",
     [](SupportReportOptions& o, std::string_view v) {
         o.record = std::string(v);
         return !v.empty();
     }},
};

// Runs once every option is read, so --permitir-rede may come after the --escutar it allows, and
// --chave before --certificado.
void CheckStandIn(const StandInCommandOptions& options)
{
    // The two differ only when exactly one was given; both or neither pass. Past this point a
    // certificate implies its key.
    if (options.certificate.empty() != options.key.empty())
        throw UsageError("--certificado e --chave vão juntos: o certificado do servidor e a chave dele");
    if (!options.certificate.empty() && !options.names.empty())
        throw UsageError("--nome vale para o certificado que o autorizador faz; com --certificado, os nomes são os "
                         "do certificado dado");
    if (!options.allowNetwork && !IsLoopback(options.address))
        throw UsageError("--escutar: o endereço não é só desta máquina (loopback); para atender a rede, acrescente "
                         "--permitir-rede");
}

// What estornar needs: the record alone, or the number and the medicine.
void CheckReversal(const ReverseOptions& options)
{
    // With a record, anything that would name the authorization a second time is refused, so the
    // two can never disagree. The login and the seller's CPF may still be given beside it.
    if (!options.record.empty()) {
        if (!options.authorization.empty() || !options.barcode.empty() || options.cnpj)
            throw UsageError("--registro já diz a autorização, o medicamento e o CNPJ: não o combine com --autorizacao, "
                         "--medicamento, --codigo-barras ou --cnpj");
        return;
    }
    // The bar code may come from either option, since --medicamento fills it too; only the result
    // is tested.
    if (options.authorization.empty() || options.barcode.empty())
        throw UsageError("falta o que estornar: informe --registro com o registro do teste, ou --autorizacao com "
                     "--medicamento ou --codigo-barras");
}

// Callers cut the name at its first '=', so the value of "--senha=..." stays out of the message.
// The prefix test also catches longer names such as --senha-farmacia.
std::string UnknownOption(std::string_view name)
{
    std::string message = "opção desconhecida: " + std::string(name);
    if (name.starts_with(kPasswordOptionPrefix))
        message += "; as senhas vêm do Quintaro.ini, de QUINTARO_SENHA_FARMACIA e QUINTARO_SENHA_VENDEDOR, ou do "
                   "terminal";
    return message;
}

// Returns a pointer into the table itself, which stays valid because the tables are constants with
// static lifetime; nullptr when nothing matches, as with the empty table of diagnose. A former
// name is compared only where an entry has one.
template <class Options>
const Option<Options>* Find(std::span<const Option<Options>> options, std::string_view name)
{
    const auto found =
        std::find_if(options.begin(), options.end(), [name](const Option<Options>& o) {
        return o.name == name || (!o.formerName.empty() && o.formerName == name);
    });
    return found == options.end() ? nullptr : &*found;
}

// A command's options: its own, then the service options. Every one is
// read before anything else happens.
template <class Options>
Options ParseOptions(std::string_view command, std::span<const std::string> args,
                     std::span<const Option<Options>> own)
{
    // Starts from the defaults in the struct, so an option left out keeps its default. An option
    // given twice is taken twice, and for most fields the last value stays.
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Words are counted from 1 with the command as the first, so args[0] is at position 2. The
        // position is given in place of the word, which may be a value and so must not be
        // repeated.
        if (!arg.starts_with(kOptionPrefix))
            throw UsageError("argumento inesperado na posição " + std::to_string(i + 2) + ": " + std::string(command) +
                         " só aceita opções, que começam com --");
        // "--name=value" or "--name value". Only the name is ever repeated in a message.
        const std::size_t equals = arg.find('=');
        // Without '=' the position is npos and substr gives the whole word. Only the first '='
        // splits, so a value may hold more of them.
        const std::string_view name = arg.substr(0, equals);
        // The command's own entry wins over a shared one of the same name. The shared tables are
        // searched only for structs derived from their group: autorizador has its own --login and
        // gets none of the service options.
        const Option<Options>* ownOption = Find(own, name);
        const Option<PharmacyChoice>* pharmacyOption = nullptr;
        if constexpr (std::is_base_of_v<PharmacyChoice, Options>)
            if (!ownOption) pharmacyOption = Find(std::span<const Option<PharmacyChoice>>(kPharmacyOptions), name);
        const Option<ServiceChoice>* serviceOption = nullptr;
        if constexpr (std::is_base_of_v<ServiceChoice, Options>)
            if (!ownOption && !pharmacyOption)
                serviceOption = Find(std::span<const Option<ServiceChoice>>(kServiceOptions), name);
        if (!ownOption && !pharmacyOption && !serviceOption) throw UsageError(UnknownOption(name));
        // Past the throw above exactly one of the three pointers is set, so the last branch can
        // use serviceOption untested.
        const bool takesValue = ownOption      ? ownOption->takesValue
                                : pharmacyOption ? pharmacyOption->takesValue
                                                 : serviceOption->takesValue;
        const std::string_view accepts = ownOption      ? ownOption->accepts
                                         : pharmacyOption ? pharmacyOption->accepts
                                                          : serviceOption->accepts;

        std::string_view value;
        if (!takesValue) {
            // A switch takes no value at all, so even "--json=true" is refused.
            if (equals != std::string_view::npos) throw UsageError(std::string(name) + " não aceita valor");
        } else if (equals != std::string_view::npos) {
            // This may be empty, as in "--login="; whether that is acceptable is left to the
            // option's take function.
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size() && !std::string_view(args[i + 1]).starts_with(kOptionPrefix)) {
            // Moving the index on consumes the value, so the loop does not read it again as an
            // option. A value with a single dash in front is taken.
            value = args[++i];
        } else {
            throw UsageError(std::string(name) + ": falta o valor; aceita " + std::string(accepts));
        }
        bool taken = false;
        // The nested if constexpr keeps the calls from being compiled for structs that do not
        // derive from the group. The innermost branch is reached only when the other two pointers
        // are null, so pharmacyOption is set there.
        if (ownOption) taken = ownOption->take(options, value);
        else if constexpr (std::is_base_of_v<ServiceChoice, Options>) {
            if (serviceOption) taken = serviceOption->take(options, value);
            else if constexpr (std::is_base_of_v<PharmacyChoice, Options>) taken = pharmacyOption->take(options, value);
        }
        if (!taken)
            throw UsageError(std::string(name) + ": valor inválido; aceita " + std::string(accepts));
    }
    if constexpr (std::is_base_of_v<ServiceChoice, Options>)
        if (options.production && !options.endpoint.empty())
            throw UsageError("--producao não se combina com --endpoint, que já diz o endereço");
    return options;
}

// Walks the same tables in the order ParseOptions searches them: own, pharmacy, service. Former
// names are left out; they are accepted but not listed.
template <class Options>
std::vector<std::string_view> OptionNames(std::span<const Option<Options>> own)
{
    std::vector<std::string_view> names;
    for (const auto& option : own) names.push_back(option.name);
    if constexpr (std::is_base_of_v<PharmacyChoice, Options>)
        for (const auto& option : kPharmacyOptions) names.push_back(option.name);
    if constexpr (std::is_base_of_v<ServiceChoice, Options>)
        for (const auto& option : kServiceOptions) names.push_back(option.name);
    return names;
}

// The commands: their names and how each reads its arguments.
struct Command {
    std::string_view name;
    // Gets the words after the command's name and throws UsageError when they cannot be run.
    // RunOptions and its siblings convert to the variant on return.
    Invocation (*parse)(std::span<const std::string> args);
    std::vector<std::string_view> (*optionNames)();
};

// The order here is the order in CommandNames and in the error messages. Lookup takes the first
// match, so names must be unique.
constexpr Command kCommands[] = {
    {"run",
     [](std::span<const std::string> args) -> Invocation {
         RunOptions options = ParseOptions("run", args, std::span<const Option<RunOptions>>(kRunOptions));
         CheckRun(options);
         return options;
     },
     [] { return OptionNames(std::span<const Option<RunOptions>>(kRunOptions)); }},
    {"diagnose",
     [](std::span<const std::string> args) -> Invocation {
         // With an empty table of its own and a struct derived from ServiceChoice alone, this
         // command takes the service options and refuses --cnpj or --login as unknown.
         return ParseOptions("diagnose", args, std::span<const Option<DiagnoseOptions>>());
     },
     [] { return OptionNames(std::span<const Option<DiagnoseOptions>>()); }},
    {"estornar",
     [](std::span<const std::string> args) -> Invocation {
         ReverseOptions options = ParseOptions("estornar", args, std::span<const Option<ReverseOptions>>(kReverseOptions));
         CheckReversal(options);
         return options;
     },
     [] { return OptionNames(std::span<const Option<ReverseOptions>>(kReverseOptions)); }},
    {"autorizador",
     [](std::span<const std::string> args) -> Invocation {
         StandInCommandOptions options =
             ParseOptions("autorizador", args, std::span<const Option<StandInCommandOptions>>(kStandInOptions));
         CheckStandIn(options);
         return options;
     },
     [] { return OptionNames(std::span<const Option<StandInCommandOptions>>(kStandInOptions)); }},
    {"relatorio",
     [](std::span<const std::string> args) -> Invocation {
         return ParseOptions("relatorio", args, std::span<const Option<SupportReportOptions>>(kSupportReportOptions));
     },
     [] { return OptionNames(std::span<const Option<SupportReportOptions>>(kSupportReportOptions)); }},
};

// Built from the table, so a new command shows up in the messages without further work; at present
// it gives "run, diagnose, estornar, autorizador, relatorio".
std::string CommandList()
{
    std::string list;
    for (const Command& command : kCommands) list += (list.empty() ? "" : ", ") + std::string(command.name);
    return list;
}

// Matches the whole word only: "--login=-h" is an option with a value, while in "--login -h" the
// second word asks for help.
bool IsHelp(std::string_view arg) { return arg == kHelpOption || arg == kHelpShortOption; }

} // namespace

// The order of the checks decides the message: help and version first, then a leading dash as an
// unknown option, and only then the command names. The request returned holds copies, so it does
// not depend on args afterwards.
Invocation ParseCommandLine(const std::vector<std::string>& args)
{
    // Added only to messages thrown in this function; those from a command's own parser go out
    // without it.
    const std::string hint = " (veja " + std::string(kProgramName) + " --help)";
    if (args.empty()) throw UsageError("falta o comando: " + CommandList() + hint);
    const std::string_view first = args.front();
    if (IsHelp(first)) return HelpRequest{};
    if (first == kVersionOption) return VersionRequest{};
    // Cut at '=' so that a value does not reach the message. A password option typed before any
    // command still gets the word on where passwords come from.
    if (first.starts_with("-")) throw UsageError(UnknownOption(first.substr(0, first.find('='))) + hint);

    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [first](const Command& c) { return c.name == first; });
    // The message lists the valid names but leaves out the word that was typed.
    if (command == std::end(kCommands)) throw UsageError("comando desconhecido; os comandos são: " + CommandList() + hint);
    const std::span<const std::string> rest(args.begin() + 1, args.end());
    // Help wins over anything else on the line, valid or not.
    if (std::any_of(rest.begin(), rest.end(), IsHelp)) return HelpRequest{std::string(command->name)};
    return command->parse(rest);
}

std::vector<std::string_view> CommandNames()
{
    std::vector<std::string_view> names;
    for (const Command& command : kCommands) names.push_back(command.name);
    return names;
}

std::vector<std::string_view> OptionNamesOf(std::string_view commandName)
{
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [commandName](const Command& c) { return c.name == commandName; });
    return command == std::end(kCommands) ? std::vector<std::string_view>() : command->optionNames();
}

} // namespace quintaro::cli
