/*
 * Turns the arguments into either an exit status with its text already written, or the settings
 * the window starts with. Read walks the arguments once, checks each value through the table of
 * valued options and then checks the combinations; whatever it refuses travels as a
 * RefusedArgument, which AnswerCommandLine turns into one line on err. Nothing is printed until
 * the whole line has been read, so a wrong argument after --help still ends in the usage error.
 * The streams come from the caller and no state is kept between calls.
 */
#include "window/command_line.h"

#include <sysexits.h>
#include <unistd.h>

#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace quintaro {
namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kLocalOption = "--autorizador-local";
constexpr std::string_view kScenarioOption = "--cenario";
constexpr std::string_view kEndpointOption = "--endpoint";
constexpr std::string_view kCaFileOption = "--ca-file";
constexpr std::string_view kVersion = QUINTARO_VERSION;

constexpr char kOptionsHelp[] =
    "Opções:\n"
    "  --help                 mostra esta ajuda e sai\n"
    "  --version              mostra a versão e sai\n"
    "  --autorizador-local    abre a janela com um autorizador de teste iniciado\n"
    "                         neste programa, numa porta livre de 127.0.0.1, e os\n"
    "                         dados da farmácia de teste nos campos, que não são\n"
    "                         gravados no Quintaro.ini: um teste inteiro sem o\n"
    "                         serviço. Sem gbasmsb.exe, a fase 1 leva uma\n"
    "                         identificação da estação de teste\n"
    "  --cenario ARQUIVO      com --autorizador-local: as regras que o fazem\n"
    "                         recusar ou falhar na fase que você quiser (veja\n"
    "                         quintaro-cli autorizador --help)\n"
    "  --endpoint URL         faz os testes nesse endereço do serviço, só https://,\n"
    "                         como o que quintaro-cli autorizador mostra\n"
    "  --ca-file ARQUIVO      os certificados PEM da autoridade que assina esse\n"
    "                         servidor (padrão: as autoridades do sistema)\n";

// An argument the program cannot take; the message is the line after the name.
struct RefusedArgument : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool IsReadableFile(const std::string& path)
{
    // With the error_code form a path that cannot be examined counts as unreadable instead of
    // throwing a filesystem error, which AnswerCommandLine would not catch. A folder is refused,
    // and so is an empty path.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}

bool IsHttpsAddress(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

// An option that takes a value, where it goes and what it accepts.
struct ValuedOption {
    std::string_view name;
    // The member of WindowStart that receives the value, so that one assignment in Read serves
    // every row.
    std::string WindowStart::*field;
    bool (*accepts)(const std::string& value);
    std::string_view accepted;
};

// A new option with a value needs a row here and its lines in kOptionsHelp. Each check refuses an
// empty value, which lets Read take an empty field as an option not given.
const ValuedOption kValuedOptions[] = {
    {kScenarioOption, &WindowStart::scenario, IsReadableFile, "um arquivo de cenário que exista e possa ser lido"},
    {kEndpointOption, &WindowStart::endpoint, IsHttpsAddress,
     "um endereço https:// com o nome do servidor, como https://127.0.0.1:8443/servico"},
    {kCaFileOption, &WindowStart::caFile, IsReadableFile, "um arquivo de certificados PEM que exista e possa ser lido"},
};

struct Reading {
    WindowStart start;
    bool help = false;
    bool version = false;
};

// Throws RefusedArgument at the first argument it cannot take. An option given twice keeps its
// last value.
Reading Read(std::span<const char* const> arguments, std::string_view name)
{
    Reading reading;
    const std::string unknownHint = std::string("; veja '") + std::string(name) + ' ' + std::string(kHelpOption) + "'";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == kHelpOption) {
            reading.help = true;
            continue;
        }
        if (argument == kVersionOption) {
            reading.version = true;
            continue;
        }
        if (argument == kLocalOption) {
            reading.start.localAuthorizer = true;
            continue;
        }
        // The options with a value: "--name value" or "--name=value".
        const std::string_view option = argument.substr(0, argument.find('='));
        // "--help=x" ends up here as well: the flags match only whole arguments, and "--help" is
        // not in the table.
        const auto known = std::find_if(std::begin(kValuedOptions), std::end(kValuedOptions),
                                        [option](const ValuedOption& v) { return v.name == option; });
        if (known == std::end(kValuedOptions))
            throw RefusedArgument("argumento desconhecido '" + std::string(argument) + "'" + unknownHint);
        std::string value;
        if (option.size() < argument.size()) value = std::string(argument.substr(option.size() + 1));
        else if (i + 1 < arguments.size()) value = arguments[++i];
        else throw RefusedArgument(std::string(option) + ": falta o valor; aceita " + std::string(known->accepted));
        if (!known->accepts(value))
            throw RefusedArgument(std::string(option) + ": valor inválido; aceita " + std::string(known->accepted));
        reading.start.*(known->field) = value;
    }
    const WindowStart& start = reading.start;
    // Checked after the loop, so that the order in which the options were typed does not matter.
    if (start.localAuthorizer && (!start.endpoint.empty() || !start.caFile.empty()))
        throw RefusedArgument("--autorizador-local já diz o endereço e a autoridade: não o combine com --endpoint ou "
                              "--ca-file");
    if (!start.localAuthorizer && !start.scenario.empty())
        throw RefusedArgument("--cenario só vale com --autorizador-local");
    return reading;
}

void PrintHelp(const ProgramHelp& help, std::ostream& out)
{
    out << "Uso: " << help.name << " [OPÇÃO]...\n"
        << "\n"
        << help.summary << "\n"
        << "\n"
        << kOptionsHelp << "\n"
        << "Para ver um teste inteiro passar sem o serviço nem as senhas da farmácia:\n"
        << "  " << help.name << " " << kLocalOption << "\n";
}

} // namespace

CommandLineAnswer AnswerCommandLine(std::span<const char* const> arguments, const ProgramHelp& help,
                                    std::ostream& out, std::ostream& err)
{
    Reading reading;
    try {
        reading = Read(arguments, help.name);
    } catch (const RefusedArgument& e) {
        err << help.name << ": " << e.what() << "\n";
        return {EX_USAGE, {}};
    }
    // Help is looked at first, so it wins when both flags are given.
    if (reading.help) {
        PrintHelp(help, out);
        return {EX_OK, {}};
    }
    if (reading.version) {
        out << help.name << ' ' << kVersion << '\n';
        return {EX_OK, {}};
    }
    return {std::nullopt, reading.start};
}

} // namespace quintaro
