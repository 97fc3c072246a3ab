/*
 * Checks how command-line arguments become either a start configuration for the window or a final
 * answer with exit status and text. Most tests go through Answered, which calls AnswerCommandLine
 * in-process with string streams, so status, start, output and errors can be compared per table
 * row. The last test starts the built program through a shell instead, and expects the same
 * version line and the same error wording from it. Tests that need a real file on disk use the
 * fixture; the others are plain tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <sysexits.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "window/command_line.h"
#include "tests/support/scoped_env.h"

namespace {

using quintaro::AnswerCommandLine;
using testing::HasSubstr;
using testing::StartsWith;

// The line break inside the text is deliberate input: the help test expects it back unchanged
// between the usage line and the options.
constexpr quintaro::ProgramHelp kHelp{"quintaro", "What it does,\nin two lines."};
// Shared by the in-process tests and the run of the real program, so both must print the same
// line.
const std::string kVersionLine = std::string("quintaro ") + QUINTARO_VERSION + "\n";

struct Answer {
    // Empty when the arguments ask for a window rather than an answer; otherwise the exit status
    // to end with.
    std::optional<int> status;
    quintaro::WindowStart start;
    std::string out;
    std::string err;
};

// Takes the arguments without the program's name in front; the name in the messages comes from
// kHelp.
Answer Answered(const std::vector<const char*>& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    const quintaro::CommandLineAnswer answer = AnswerCommandLine(arguments, kHelp, out, err);
    return {answer.exitStatus, answer.start, out.str(), err.str()};
}

// The order of the members matters: the initializer of file calls folder.path(), so folder must be
// declared first. The constructor's body runs after both and can then create the file.
class WindowCommandLine : public testing::Test {
protected:
    // One opening line is enough content: the tests expect this file to be accepted as the value
    // of --ca-file and of --cenario alike.
    WindowCommandLine() { std::ofstream(file) << "-----BEGIN CERTIFICATE-----\n"; }

    testsupport::TempDir folder;
    const std::string file = (folder.path() / "ca.pem").string();
};

TEST_F(WindowCommandLine, WhereTheRunsGo)
{
    // Builds an expected start from the defaults, so a row names only the fields its arguments
    // change and the comparison also catches a field changed by mistake.
    const auto with = [](auto change) {
        quintaro::WindowStart start;
        change(start);
        return start;
    };
    const struct {
        std::vector<const char*> arguments;
        quintaro::WindowStart start;
    } cases[] = {
        {{}, {}},
        {{"--autorizador-local"}, with([](quintaro::WindowStart& s) { s.localAuthorizer = true; })},
        {{"--autorizador-local", "--cenario", file.c_str()}, with([this](quintaro::WindowStart& s) {
             s.localAuthorizer = true;
             s.scenario = file;
         })},
        {{"--endpoint=https://127.0.0.1:8443/servico", "--ca-file", file.c_str()},
         with([this](quintaro::WindowStart& s) {
             s.endpoint = "https://127.0.0.1:8443/servico";
             s.caFile = file;
         })},
        {{"--endpoint", "https://autorizador.lab/servico"},
         with([](quintaro::WindowStart& s) { s.endpoint = "https://autorizador.lab/servico"; })},
    };
    for (const auto& c : cases) {
        // Prints the whole list rather than its first element, because the first row has no
        // arguments.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Answer answer = Answered(c.arguments);
        EXPECT_EQ(answer.status, std::nullopt);
        EXPECT_TRUE(answer.start == c.start);
        // Joined, the two streams are empty only if both are, so a start must print nothing at
        // all.
        EXPECT_EQ(answer.out + answer.err, "");
    }
}

TEST_F(WindowCommandLine, AValueItCannotUseIsAUsageErrorOnOneLine)
{
    // The same hint must follow both a missing value and an invalid one, hence one string for the
    // three --endpoint rows.
    const std::string endpointAccepts =
        "um endereço https:// com o nome do servidor, como https://127.0.0.1:8443/servico";
    const std::string fileAccepts = "um arquivo de certificados PEM que exista e possa ser lido";
    // A named string, since the table keeps only the pointer from c_str() and a temporary would be
    // gone before the loop. The path exists but is a folder, so existence alone must not pass.
    const std::string folderPath = folder.path().string();
    const struct {
        std::vector<const char*> arguments;
        std::string message;
    } cases[] = {
        {{"--endpoint", "http://127.0.0.1/"}, "--endpoint: valor inválido; aceita " + endpointAccepts},
        {{"--endpoint=127.0.0.1:8443"}, "--endpoint: valor inválido; aceita " + endpointAccepts},
        {{"--endpoint"}, "--endpoint: falta o valor; aceita " + endpointAccepts},
        {{"--ca-file", folderPath.c_str()}, "--ca-file: valor inválido; aceita " + fileAccepts},
        {{"--ca-file=/nonexistent/ca.pem"}, "--ca-file: valor inválido; aceita " + fileAccepts},
        {{"--autorizador-local", "--cenario", "/nonexistent/cenario"},
         "--cenario: valor inválido; aceita um arquivo de cenário que exista e possa ser lido"},
        {{"--cenario", file.c_str()}, "--cenario só vale com --autorizador-local"},
        {{"--autorizador-local", "--endpoint", "https://127.0.0.1/"},
         "--autorizador-local já diz o endereço e a autoridade: não o combine com --endpoint ou --ca-file"},
        {{"--ca-file", file.c_str(), "--autorizador-local"},
         "--autorizador-local já diz o endereço e a autoridade: não o combine com --endpoint ou --ca-file"},
        // Wrong even with --help: nothing is answered but the error.
        {{"--help", "--autorizador-local=sim"},
         "argumento desconhecido '--autorizador-local=sim'; veja 'quintaro --help'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Answer answer = Answered(c.arguments);
        EXPECT_EQ(answer.status, EX_USAGE);
        EXPECT_EQ(answer.out, "");
        // Compares the complete text, so a second message or a further line fails the test.
        EXPECT_EQ(answer.err, "quintaro: " + c.message + "\n");
    }
}

TEST(CommandLine, VersionAndHelpAnswerAndEnd)
{
    // Taken once from --help alone and then used as the expected text of the mixed rows: help wins
    // over --version in either order, and over --autorizador-local.
    const std::string help = Answered({"--help"}).out;
    EXPECT_THAT(help, StartsWith("Uso: quintaro [OPÇÃO]...\n"
                                 "\n"
                                 "What it does,\nin two lines.\n"
                                 "\n"
                                 "Opções:\n"
                                 "  --help                 mostra esta ajuda e sai\n"
                                 "  --version              mostra a versão e sai\n"));
    // The leading line break and two spaces tie each match to the start of an option's line, and
    // the trailing space to the end of its value's name.
    for (const char* option : {"--autorizador-local ", "--cenario ARQUIVO ", "--endpoint URL ", "--ca-file ARQUIVO "})
        EXPECT_THAT(help, HasSubstr(std::string("\n  ") + option)) << option;
    EXPECT_THAT(help, testing::EndsWith("\n  quintaro --autorizador-local\n"));
    const struct {
        std::vector<const char*> arguments;
        std::string out;
    } cases[] = {
        {{"--version"}, kVersionLine},
        {{"--help"}, help},
        {{"--version", "--help"}, help},
        {{"--help", "--version"}, help},
        {{"--version", "--version"}, kVersionLine},
        {{"--autorizador-local", "--help"}, help},
    };
    for (const auto& c : cases) {
        const Answer answer = Answered(c.arguments);
        // front() needs at least one argument, which each row here has.
        EXPECT_EQ(answer.status, 0) << c.arguments.front();
        EXPECT_EQ(answer.out, c.out) << c.arguments.front();
        EXPECT_EQ(answer.err, "");
    }
}

TEST(CommandLine, AnythingElseIsAUsageErrorOnOneLine)
{
    const struct {
        std::vector<const char*> arguments;
        // The argument the message must quote, whole: "--version=1" keeps its value, and an empty
        // argument appears as ''. In the row with --help it is the second one, and the help must
        // stay unprinted.
        const char* named;
    } cases[] = {
        {{"--verbose"}, "--verbose"}, {{"-h"}, "-h"},           {{"-version"}, "-version"},
        {{"Quintaro.ini"}, "Quintaro.ini"}, {{""}, ""},         {{"--help", "-platform"}, "-platform"},
        {{"--HELP"}, "--HELP"},       {{"--version=1"}, "--version=1"},
    };
    for (const auto& c : cases) {
        const Answer answer = Answered(c.arguments);
        EXPECT_EQ(answer.status, EX_USAGE) << c.named;
        EXPECT_EQ(answer.out, "") << c.named;
        EXPECT_EQ(answer.err, std::string("quintaro: argumento desconhecido '") + c.named +
                                  "'; veja 'quintaro --help'\n");
    }
}

// The program itself, as a terminal or the man page generator starts it:
// no display at all.
struct ProgramRun {
    // The exit code, or -1 when the command did not exit normally.
    int status;
    std::string output;
};

// The arguments reach the shell unquoted, so it splits and expands them; the program's path stands
// in single quotes and must contain none itself. Standard error is merged into the output, so a
// stray warning shows up in the exact comparisons.
ProgramRun RunProgram(const std::string& arguments)
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                std::string(QUINTARO_PROGRAM) + "' " + arguments + " 2>&1";
    // Owns the stream while the output is collected, so an exception from append still closes it.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) throw std::runtime_error("cannot start " + command);
    std::string output;
    // Reading goes on until fread returns 0, before the close, so the program can write more than
    // the pipe holds without blocking.
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
    // release() hands the stream over, otherwise the deleter would close it a second time; the
    // explicit call is needed for the wait status it returns.
    const int status = ::pclose(pipe.release());
    // An exit with EX_USAGE, 64, arrives as wait status 64 * 256 = 16384, from which WEXITSTATUS
    // takes 64 again. Exit codes run from 0 to 255, so -1 cannot be mistaken for one.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(CommandLine, TheProgramAnswersWithoutADisplay)
{
    const ProgramRun version = RunProgram("--version");
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_EQ(version.output, kVersionLine);

    const ProgramRun help = RunProgram("--help");
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_THAT(help.output, StartsWith("Uso: quintaro [OPÇÃO]...\n"));
    EXPECT_THAT(help.output, HasSubstr("Farmácia"));
    EXPECT_THAT(help.output, HasSubstr("\n  --autorizador-local "));

    const ProgramRun wrong = RunProgram("--nope");
    EXPECT_EQ(wrong.status, EX_USAGE);
    EXPECT_EQ(wrong.output, "quintaro: argumento desconhecido '--nope'; veja 'quintaro --help'\n");
}

} // namespace
