/*
 * Pins down how IniFile reads and writes one key of a profile-style file, comparing the whole text
 * of the file after a write and not just the value read back. The tests work inside a temporary
 * directory of their own, and the table tests rewrite the file for each row, so no row depends on
 * the one before. Reads come first, then writes that succeed, then writes that must fail. For the
 * failures a derived fixture puts a known file in place, and one helper checks the error text, the
 * untouched content and the number of directory entries.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/settings/ini_file.h"
#include "tests/core/settings_fixtures.h"

namespace {

using quintaro::IniFileError;
using quintaro::IniFile;
using settingstest::ReadText;
using settingstest::WriteText;

class IniFileTest : public testing::Test {
protected:
    // Has to stay above path_, whose initializer calls dir_.path(): members are built in the order
    // they are declared.
    testsupport::TempDir dir_;
    std::filesystem::path path_ = dir_.path() / "Quintaro.ini";
};

TEST_F(IniFileTest, ReadsValuesByTheProfileRules)
{
    // Blanks around the value go first, then one matching pair of quotes, so spaces inside the
    // quotes survive. Only the outer pair goes: "a"b" reads as a"b, while a lone or mismatched
    // quote is kept as part of the value. With a repeated key or section, the first one wins.
    const struct {
        const char* file;
        const char* key;
        const char* value;
    } cases[] = {
        {"[S]\nK=v\n", "K", "v"},
        {"[S]\nK=  v w \t\n", "K", "v w"},
        {"[S]\nK=\"quoted value\"\n", "K", "quoted value"},
        {"[S]\nK=  \" inner spaces stay \"  \n", "K", " inner spaces stay "},
        {"[S]\nK='single'\n", "K", "single"},
        {"[S]\nK=\"\"\n", "K", ""},
        {"[S]\nK=\"a\"b\"\n", "K", "a\"b"},
        {"[S]\nK=\"unbalanced\n", "K", "\"unbalanced"},
        {"[S]\nK=\"mixed'\n", "K", "\"mixed'"},
        {"[S]\nK=\"\n", "K", "\""},
        {"[S]\nK=a=b\n", "K", "a=b"},
        {"[s]\nk=v\n", "K", "v"},
        {"[ S ]\n  K  =  v\n", "K", "v"},
        {"[S] trailing words\nK=v\n", "K", "v"},
        {"[S]\nK=v", "K", "v"},
        {"[S]\r\nK=v\r\n", "K", "v"},
        {"\xEF\xBB\xBF[S]\nK=v\n", "K", "v"},
        {"[S]\nK=a\xC3\xA7\xC3\xA3o\n", "K", "a\xC3\xA7\xC3\xA3o"},
        {"[S]\nK=first\nK=second\n", "K", "first"},
        {"[T]\nK=t\n[S]\nK=s\n", "K", "s"},
        {"[S]\nK=first\n[S]\nK=second\n", "K", "first"},
        // Missing file content, section or key: empty.
        {"", "K", ""},
        {"[T]\nK=t\n", "K", ""},
        {"[S]\nJ=j\n", "K", ""},
        {"[T]\nK=t\n[S]\nJ=s\n", "K", ""},
        {"K=before any section\n[S]\n", "K", ""},
        {"[S]\n;K=commented\n", "K", ""},
        {"[S]\nK\n", "K", ""},
    };
    for (const auto& c : cases) {
        WriteText(path_, c.file);
        // The IniFile is built after the row's text is on disk. The text is printed on failure
        // because the rows have no names.
        EXPECT_EQ(IniFile(path_).ReadString("S", c.key), c.value) << c.file;
    }
}

TEST_F(IniFileTest, LongValuesComeBackCutTo2047Characters)
{
    const std::string two = "\xC3\xA7"; // one character, two bytes
    // The quoted row shows the order of the steps: 2100 letters in quotes give 2047 letters, so
    // the quotes come off before the cut. Cutting first would leave the opening quote and 2046
    // letters.
    const struct {
        std::string stored;
        std::string read;
    } cases[] = {
        {std::string(2047, 'a'), std::string(2047, 'a')},
        {std::string(2048, 'a'), std::string(2047, 'a')},
        {std::string(5000, 'a'), std::string(2047, 'a')},
        {std::string(1, '"').append(2100, 'q').append(1, '"'), std::string(2047, 'q')},
        // Characters, not bytes, and never half a character.
        {std::string(2046, 'a') + two + "b", std::string(2046, 'a') + two},
        {std::string(2047, 'a') + two, std::string(2047, 'a')},
    };
    for (const auto& c : cases) {
        WriteText(path_, "[S]\nK=" + c.stored + "\n");
        // Prints the stored length, as the value itself would flood the output.
        EXPECT_EQ(IniFile(path_).ReadString("S", "K"), c.read) << c.stored.size();
    }
}

TEST_F(IniFileTest, ReadingAMissingFileGivesEmptyAndCreatesNothing)
{
    EXPECT_EQ(IniFile(path_).ReadString("S", "K"), "");
    EXPECT_FALSE(std::filesystem::exists(path_));
    // Here the folder is missing as well as the file; that too reads as empty and makes neither.
    EXPECT_EQ(IniFile(dir_.path() / "no" / "Quintaro.ini").ReadString("S", "K"), "");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "no"));
}

TEST_F(IniFileTest, WritesChangeOnlyTheirKey)
{
    // A rewritten line loses its indentation and the blanks around the equals sign, but keeps the
    // key as the file spells it: "  k = old " asked for as K becomes k=new. Added lines take the
    // file's own line ending, and a last line without one is ended first, so the new key cannot
    // run on from it.
    const struct {
        const char* before;
        const char* key;
        const char* after;
    } cases[] = {
        // In place, the key keeping its spelling.
        {"[S]\nK=old\nJ=j\n", "K", "[S]\nK=new\nJ=j\n"},
        {"[S]\n  k = old \n", "K", "[S]\nk=new\n"},
        {"[S]\nK=first\nK=second\n", "K", "[S]\nK=new\nK=second\n"},
        {"[S]\r\nK=old\r\nJ=j\r\n", "K", "[S]\r\nK=new\r\nJ=j\r\n"},
        // At the end of its section, before the blank lines that end it.
        {"[S]\nA=1\n\n[T]\nK=t\n", "K", "[S]\nA=1\nK=new\n\n[T]\nK=t\n"},
        {"[S]\nA=1\n; note\n\n\n[T]\n", "K", "[S]\nA=1\n; note\nK=new\n\n\n[T]\n"},
        {"[S]\n;K=commented\n", "K", "[S]\n;K=commented\nK=new\n"},
        {"[S]\n\n[T]\n", "K", "[S]\nK=new\n\n[T]\n"},
        {"[S]\nA=1", "K", "[S]\nA=1\nK=new\n"},
        {"[S]", "K", "[S]\nK=new\n"},
        {"[S]\r\nA=1\r\n", "K", "[S]\r\nA=1\r\nK=new\r\n"},
        // A missing section at the end of the file.
        {"; settings\n[T]\nK=t\n", "K", "; settings\n[T]\nK=t\n[S]\nK=new\n"},
        {"[T]\nK=t", "K", "[T]\nK=t\n[S]\nK=new\n"},
        {"\xEF\xBB\xBF[T]\r\nK=t\r\n", "K", "\xEF\xBB\xBF[T]\r\nK=t\r\n[S]\r\nK=new\r\n"},
    };
    for (const auto& c : cases) {
        WriteText(path_, c.before);
        IniFile ini(path_);
        ini.WriteString("S", c.key, "new");
        EXPECT_EQ(ReadText(path_), c.after) << c.before;
        // Read through the object that wrote, so a value it might still hold from before the write
        // would show.
        EXPECT_EQ(ini.ReadString("S", c.key), "new") << c.before;
    }
}

TEST_F(IniFileTest, FirstWriteCreatesTheFileWithTheSection)
{
    // The mask is process-wide and takes bits away from the mode of new files, so the 0644
    // expected below holds only under a known one.
    const mode_t previous = ::umask(022);
    IniFile ini(path_);
    ini.WriteString("S", "A", "1");
    // By now the section exists, so B must join it under the same header.
    ini.WriteString("S", "B", "2");
    ::umask(previous);
    EXPECT_EQ(ReadText(path_), "[S]\nA=1\nB=2\n");
    EXPECT_EQ(settingstest::ModeOf(path_), 0644u);
}

TEST_F(IniFileTest, AWriteKeepsTheFilesMode)
{
    WriteText(path_, "[S]\nK=old\n");
    // 0600 differs from the 0644 a new file gets above, so a write that swapped in a new file
    // without copying the mode would fail here.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    IniFile(path_).WriteString("S", "K", "new");
    EXPECT_EQ(settingstest::ModeOf(path_), 0600u);
}

// The exact message, the old file as it was, no temporary file left.
class IniFileWriteFailure : public IniFileTest {
protected:
    static constexpr const char* kOld = "; kept\n[S]\nK=old\n";

    void SetUp() override { WriteText(path_, kOld); }

    // The path written to may differ from path_, but the content check is on path_, the file SetUp
    // made: a refused write elsewhere must not touch it either.
    void ExpectRefused(const std::filesystem::path& path, const std::string& value = "new")
    {
        // Counted after the test has made its own files, so those are in both counts and only a
        // leftover of the write makes a difference.
        const std::size_t entries = settingstest::EntriesIn(dir_.path());
        try {
            IniFile(path).WriteString("S", "K", value);
            // Reached only when nothing was thrown. It records the failure and goes on, so the
            // checks below still run.
            ADD_FAILURE() << "no error writing " << path;
        } catch (const IniFileError& e) {
            EXPECT_STREQ(e.what(), ("Unable to write to " + path.string()).c_str());
        }
        EXPECT_EQ(ReadText(path_), kOld);
        EXPECT_EQ(settingstest::EntriesIn(dir_.path()), entries);
    }
};

TEST_F(IniFileWriteFailure, FolderThatDoesNotExist)
{
    ExpectRefused(dir_.path() / "missing" / "Quintaro.ini");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing"));
}

TEST_F(IniFileWriteFailure, FolderThatIsAFile)
{
    WriteText(dir_.path() / "plain", "");
    ExpectRefused(dir_.path() / "plain" / "Quintaro.ini");
}

TEST_F(IniFileWriteFailure, FileThatIsAFolder)
{
    std::filesystem::create_directory(dir_.path() / "folder.ini");
    ExpectRefused(dir_.path() / "folder.ini");
    // Reading the same folder is no error, just an empty value.
    EXPECT_EQ(IniFile(dir_.path() / "folder.ini").ReadString("S", "K"), "");
}

TEST_F(IniFileWriteFailure, ReadOnlyFolder)
{
    settingstest::ScopedUnwritable readOnly(dir_.path());
    if (!readOnly.Active()) GTEST_SKIP() << "cannot make a folder read-only here";
    ExpectRefused(path_);
}

TEST_F(IniFileWriteFailure, ReadOnlyFile)
{
    // On POSIX systems a rename over a file needs write permission on the folder, not on the file,
    // so this refusal does not follow from the folder case above.
    settingstest::ScopedUnwritable readOnly(path_);
    if (!readOnly.Active()) GTEST_SKIP() << "cannot make a file read-only here";
    ExpectRefused(path_);
}

TEST_F(IniFileWriteFailure, DiskFull)
{
    // The value alone is more than twice the limit, so the new content cannot fit.
    settingstest::ScopedFileSizeLimit full(4096);
    ExpectRefused(path_, std::string(10000, 'x'));
}

TEST_F(IniFileWriteFailure, ValueWithALineBreak)
{
    // Written as it stands it would add lines, or even a section, of its own.
    const std::string values[] = {"a\nb", "a\rb", "x\n[T]\nK=injected", std::string("a\0b", 3)};
    // The last value is given its length, 3, since a zero byte would otherwise end it after the a.
    // As a refusal leaves the file alone, nothing needs resetting between values.
    for (const std::string& value : values)
        ExpectRefused(path_, value);
}

} // namespace
