/*
 * Checks how ExtraiDNAEstacao runs a station tool and returns its output, using small shell
 * scripts written as gbasmsb.exe into temporary folders. Most tests write a script, call the
 * function through Dna with fixed sale data, and compare the returned text, which shows what the
 * tool was given, where it ran and what was trimmed. The last two cover a missing tool and a
 * missing folder.
 */
#include <gtest/gtest.h>

#include "app/core/station_dna.h"
#include "tests/support/scoped_env.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using quintaro::ExtraiDNAEstacao;
namespace fs = std::filesystem;

// The sale's data as the pre-authorization passes it.
constexpr const char* kCNPJ = "12345678000195";
constexpr const char* kCPF = "55555555393";
constexpr const char* kCRM = "12349";
constexpr const char* kUF = "MG";
constexpr const char* kData = "05/03/2024";

// A stand-in for the station tool: gbasmsb.exe in folder, running body.
void WriteTool(const fs::path& folder, const std::string& body)
{
    {
        // The inner block closes the file before the tool is run: a system may refuse to execute a
        // file still open for writing, and buffered text might not be on disk yet.
        std::ofstream tool(folder / "gbasmsb.exe");
        tool << "#!/bin/sh\n" << body << "\n";
    }
    // A newly written file has no execute permission, without which the shell could not start it.
    fs::permissions(folder / "gbasmsb.exe", fs::perms(0755));
}

// The function is given its folder with the closing slash, so that the tool's name can follow
// directly.
std::string Folder(const fs::path& path) { return path.string() + "/"; }

std::string Dna(const fs::path& folder) { return ExtraiDNAEstacao(Folder(folder), kCNPJ, kCPF, kCRM, kUF, kData); }

TEST(ExtraiDNAEstacao, TrimsControlCharactersAtBothEndsOnly)
{
    // Blanks go from the ends along with control characters, while those inside the text stay. The
    // exit status does not matter, and error output is merged in the order written.
    const struct {
        const char* body;
        const char* dna;
    } cases[] = {
        {R"(printf 'DNA-0A1B2C\n')", "DNA-0A1B2C"},
        {R"(printf '  \n\n\t  DNA-0A1B2C  \r\n\n')", "DNA-0A1B2C"},
        {R"(printf 'first line\nsecond line\n')", "first line\nsecond line"},
        {R"(printf '\001\tA  B\r\n\tC\033\n')", "A  B\r\n\tC"},
        {R"(printf 'DNA-0A1B2C'; exit 3)", "DNA-0A1B2C"},
        {R"(echo one; echo two >&2; echo three)", "one\ntwo\nthree"},
        {"exit 0", ""},
        {R"(printf ' \n\t\r\n  \n')", ""},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        WriteTool(dir.path(), c.body);
        EXPECT_EQ(Dna(dir.path()), c.dna) << c.body;
    }
}

TEST(ExtraiDNAEstacao, LongOutputArrivesWhole)
{
    testsupport::TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "DNA part " + std::to_string(i) + "\n";
    // The temporary stream is closed at the end of this statement, so the text is complete before
    // cat reads it. It comes to 26,890 bytes.
    std::ofstream(dir.path() / "dna.txt") << text;
    WriteTool(dir.path(), "cat dna.txt");
    text.pop_back(); // the last line break is trimmed
    // Compared as a plain condition, so a failure does not print both long texts.
    EXPECT_TRUE(Dna(dir.path()) == text);
}

TEST(ExtraiDNAEstacao, PassesTheCpfBeforeTheCnpjAsSeparateWords)
{
    testsupport::TempDir dir;
    WriteTool(dir.path(), R"(printf '%s\n' "$#"; for a in "$@"; do printf '[%s]\n' "$a"; done)");
    // The first line is the argument count: the option word plus five values. The CPF comes ahead
    // of the CNPJ, the reverse of the function's own parameter order.
    EXPECT_EQ(Dna(dir.path()), "6\n[--solicitacao]\n[55555555393]\n[12345678000195]\n[12349]\n[MG]\n[05/03/2024]");

    // Each piece stays one word whatever it holds; an empty one keeps its place.
    EXPECT_EQ(ExtraiDNAEstacao(Folder(dir.path()), "", kCPF, "1 2", "it's", "05 03;$(echo x)"),
              "6\n[--solicitacao]\n[55555555393]\n[]\n[1 2]\n[it's]\n[05 03;$(echo x)]");
}

TEST(ExtraiDNAEstacao, RunsInTheProgramsFolder)
{
    testsupport::TempDir dir;
    WriteTool(dir.path(), "pwd -P");
    // pwd -P prints the path with symbolic links resolved, so the expected path has to be resolved
    // too.
    EXPECT_EQ(Dna(dir.path()), fs::canonical(dir.path()).string());
}

TEST(ExtraiDNAEstacao, FolderNameCannotChangeWhatRuns)
{
    testsupport::TempDir dir;
    // If the shell expanded this name, a touch run in the folder would leave a file called ticks
    // or dollar, which the loop below would find.
    const fs::path folder = dir.path() / "Quintaro it's a $HOME; `touch ticks` $(touch dollar) \"x\" \\ & dir";
    fs::create_directory(folder);
    WriteTool(folder, "echo DNA-OK");

    EXPECT_EQ(Dna(folder), "DNA-OK");
    // Nothing but the tool itself ran.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "gbasmsb.exe");
}

TEST(ExtraiDNAEstacao, MissingToolGivesTheShellsComplaint)
{
    testsupport::TempDir dir;
    const std::string dna = Dna(dir.path());
    EXPECT_NE(dna.find(Folder(dir.path()) + "gbasmsb.exe"), std::string::npos) << dna;
    EXPECT_NE(dna.find("not found"), std::string::npos) << dna;
    // The complaint ends in "not found", so a last letter d means the line break after it is gone.
    EXPECT_EQ(dna.back(), 'd'); // trimmed like any output
}

TEST(ExtraiDNAEstacao, FolderThatCannotBeEnteredGivesEmptyText)
{
    testsupport::TempDir dir;
    // Unlike a missing tool, a missing folder leaves no shell complaint in the result.
    EXPECT_EQ(Dna(dir.path() / "missing"), "");
}

} // namespace
