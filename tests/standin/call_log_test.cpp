// The stand-in's log: one line per call, in local time, whatever the client
// put in its fields; and with a record folder one private file per call.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "standin/call_log.h"
#include "tests/support/scoped_env.h"

namespace standintest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// 2026-12-17T19:45:10.123Z
const system_clock::time_point kWhen = sys_days{year{2026} / 12 / 17} + hours(19) + minutes(45) + seconds(10) +
                                       milliseconds(123);

// Builds a call with a fixed time and duration, so that expected lines can be written out in full.
// An unanswered call has an empty response head and body besides its false flag.
standin::ServedCall Served(const standin::CallSummary& summary, bool answered = true)
{
    return {kWhen, milliseconds(12), summary, "POST /servico HTTP/1.1", "\"\"",
            answered ? "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n" : "", answered ? "<ok/>\n" : "", answered};
}

// A file that cannot be opened reads as an empty string, so the searches in it fail rather than
// the read.
std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CallLog, TimesAreLocalWithTheirOffset)
{
    // These are POSIX zone strings, which need no zone database and count hours west of Greenwich:
    // "3" means UTC-3 and "-5:30" means UTC+5:30. The last case also moves the date, as 19:45 plus
    // 5:30 is 01:15 on the 18th.
    const struct {
        const char* zone;
        const char* text;
    } cases[] = {
        {"UTC0", "2026-12-17T19:45:10.123+00:00"},
        {"<-03>3", "2026-12-17T16:45:10.123-03:00"},
        {"<+0530>-5:30", "2026-12-18T01:15:10.123+05:30"},
    };
    for (const auto& c : cases) {
        const testsupport::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(standin::LocalTimestamp(kWhen), c.text) << c.zone;
    }
}

TEST(CallLog, OneLinePerCallWithItsFieldsSeparatedByTabs)
{
    const testsupport::ScopedTimeZone zone("<-03>3");
    // The columns are time, the first four summary fields, duration and message, with "-" for an
    // empty one. A control character inside a field becomes "?", and 500 letters are cut to 80.
    // The request body in the fifth summary field never shows on the line.
    const struct {
        const char* name;
        standin::CallSummary summary;
        std::string line;
    } cases[] = {
        {"a granted call", {"enviarSolicitacao", "12345678000195", "7770001", "00S", "<pedido/>"},
         "2026-12-17T16:45:10.123-03:00\tenviarSolicitacao\t12345678000195\t7770001\t00S\t12 ms\t-"},
        // A refusal says its message beside its code.
        {"a refused call", {"executarSolicitacao", "12345678000195", "", "30E", "<pedido/>", "CPF inválido"},
         "2026-12-17T16:45:10.123-03:00\texecutarSolicitacao\t12345678000195\t-\t30E\t12 ms\tCPF inválido"},
        {"empty fields", {"", "", "", "413", ""}, "2026-12-17T16:45:10.123-03:00\t-\t-\t-\t413\t12 ms\t-"},
        // What the client sent cannot break the line or stretch it.
        {"a client's tabs and newlines", {"op\terada", "123\n456", "", "00S", ""},
         "2026-12-17T16:45:10.123-03:00\top?erada\t123?456\t-\t00S\t12 ms\t-"},
        {"a client's long field", {std::string(500, 'o'), "", "", "fault", ""},
         "2026-12-17T16:45:10.123-03:00\t" + std::string(80, 'o') + "\t-\t-\tfault\t12 ms\t-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        // Without a folder the log only hands out lines. The view is copied into a string because
        // it owns no text of its own.
        standin::CallLog log([&](std::string_view line) { lines.emplace_back(line); }, std::nullopt);
        log.Note(Served(c.summary));
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
}

TEST(CallLog, RecordsEachExchangeInAPrivateFileOfItsOwn)
{
    const testsupport::ScopedTimeZone zone("<-03>3");
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "registro";
    std::vector<std::string> lines;
    standin::CallLog log([&](std::string_view line) { lines.emplace_back(line); }, folder);
    struct stat info{};
    // The folder must exist as soon as the log is constructed, before any call is noted.
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits, so none of those may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    log.Note(Served({"enviarSolicitacao", "12345678000195", "", "00S", "<pedido senha=\"********\"/>"}));
    // No request body and no answer: this record must carry a placeholder for each, checked at the
    // end.
    log.Note(Served({"confirmarRecebimento", "12345678000195", "", "fechada", ""}, false));

    // The set sorts the paths. Both names share one timestamp and differ only in the zero-padded
    // number, so begin is the first call and rbegin the second.
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.insert(entry.path());
    ASSERT_EQ(files.size(), 2u);
    // The name uses local time too: 19:45:10 UTC is 164510 in this zone. The counter keeps two
    // calls of the same millisecond apart.
    const std::regex named(R"(20261217-164510\.123-00000[12]\.txt)");
    for (const fs::path& file : files) {
        EXPECT_TRUE(std::regex_match(file.filename().string(), named)) << file;
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << file;
    }
    const std::string first = Contents(*files.begin());
    for (const char* part : {"2026-12-17T16:45:10.123-03:00", "POST /servico HTTP/1.1", "SOAPAction: \"\"",
                             "<pedido senha=\"********\"/>", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n<ok/>"})
        EXPECT_NE(first.find(part), std::string::npos) << part << " in\n" << first;
    const std::string second = Contents(*files.rbegin());
    EXPECT_NE(second.find("(conexão fechada sem resposta)"), std::string::npos) << second;
    EXPECT_NE(second.find("(o pedido não pôde ser lido)"), std::string::npos) << second;
    // Recording to files does not replace the lines.
    EXPECT_EQ(lines.size(), 2u);
}

// `--registro ~` must not lock the user out of their own home's sharing.
TEST(CallLog, AFolderThatWasThereKeepsItsModes)
{
    testsupport::TempDir dir;
    // Set here so that the check does not depend on the mode the temporary folder came with. 0755
    // differs from the 0700 a newly made folder gets, so a change would show.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    standin::CallLog log([](std::string_view) {}, dir.path());
    log.Note(Served({"enviarSolicitacao", "12345678000195", "", "00S", "<pedido/>"}));
    struct stat info{};
    ASSERT_EQ(::stat(dir.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    // Only the folder's mode is left alone; the records inside it are still private.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << entry.path();
    }
}

TEST(CallLog, ARecordThatCannotBeWrittenIsSaidOnTheCallsLine)
{
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "registro";
    std::vector<std::string> lines;
    standin::CallLog log([&](std::string_view line) { lines.emplace_back(line); }, folder);
    // fs::remove deletes a directory only when it is empty, which holds here as nothing has been
    // noted yet. The next record then has nowhere to go.
    fs::remove(folder);
    log.Note(Served({"enviarSolicitacao", "", "", "00S", ""}));
    ASSERT_EQ(lines.size(), 1u);
    // The call still gets its one line, with the failure as an extra column at the end. Only the
    // start of that column is matched, since the reason after it is not fixed by this test.
    EXPECT_NE(lines[0].find("\t00S\t12 ms\t-\t(troca não gravada: "), std::string::npos) << lines[0];
}

} // namespace
} // namespace standintest
