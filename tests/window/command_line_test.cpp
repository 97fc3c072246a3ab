#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <sysexits.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include "window/command_line.h"

namespace {

using quintaro::AnswerCommandLine;
using testing::HasSubstr;
using testing::StartsWith;

constexpr quintaro::ProgramHelp kHelp{"quintaro", "What it does,\nin two lines."};
const std::string kVersionLine = std::string("quintaro ") + QUINTARO_VERSION + "\n";

struct Answer {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Answer Answered(const std::vector<const char*>& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    const auto status = AnswerCommandLine(arguments, kHelp, out, err);
    return {status, out.str(), err.str()};
}

TEST(CommandLine, NoArgumentsStartsTheProgram)
{
    const Answer answer = Answered({});
    EXPECT_EQ(answer.status, std::nullopt);
    EXPECT_EQ(answer.out + answer.err, "");
}

TEST(CommandLine, VersionAndHelpAnswerAndEnd)
{
    const std::string help =
        "Uso: quintaro [OPÇÃO]\n"
        "\n"
        "What it does,\nin two lines.\n"
        "\n"
        "Opções:\n"
        "  --help     mostra esta ajuda e sai\n"
        "  --version  mostra a versão e sai\n";
    const struct {
        std::vector<const char*> arguments;
        std::string out;
    } cases[] = {
        {{"--version"}, kVersionLine},
        {{"--help"}, help},
        {{"--version", "--help"}, help},
        {{"--help", "--version"}, help},
        {{"--version", "--version"}, kVersionLine},
    };
    for (const auto& c : cases) {
        const Answer answer = Answered(c.arguments);
        EXPECT_EQ(answer.status, 0) << c.arguments.front();
        EXPECT_EQ(answer.out, c.out) << c.arguments.front();
        EXPECT_EQ(answer.err, "");
    }
}

TEST(CommandLine, AnythingElseIsAUsageErrorOnOneLine)
{
    const struct {
        std::vector<const char*> arguments;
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
    int status;
    std::string output;
};

ProgramRun RunProgram(const std::string& arguments)
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                std::string(QUINTARO_PROGRAM) + "' " + arguments + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) throw std::runtime_error("cannot start " + command);
    std::string output;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
    const int status = ::pclose(pipe.release());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(CommandLine, TheProgramAnswersWithoutADisplay)
{
    const ProgramRun version = RunProgram("--version");
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_EQ(version.output, kVersionLine);

    const ProgramRun help = RunProgram("--help");
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_THAT(help.output, StartsWith("Uso: quintaro [OPÇÃO]\n"));
    EXPECT_THAT(help.output, HasSubstr("Farmácia"));
    EXPECT_THAT(help.output, HasSubstr("\n  --version  "));

    const ProgramRun wrong = RunProgram("--nope");
    EXPECT_EQ(wrong.status, EX_USAGE);
    EXPECT_EQ(wrong.output, "quintaro: argumento desconhecido '--nope'; veja 'quintaro --help'\n");
}

} // namespace
