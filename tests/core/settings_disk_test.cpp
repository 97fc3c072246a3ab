// The settings file on a disk that fills up, and the temporary files that
// killed saves leave beside it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/owned_fd.h"
#include "core/secrets/password_key.h"
#include "core/settings/settings_file.h"
#include "tests/core/settings_on_disk.h"

namespace {

using quintaro::IniFileError;
using quintaro::OwnedFd;
using quintaro::SaveFields;
using savetest::SampleFields;
using settingstest::HoldsOneOfTheSets;
using settingstest::ReadText;

// Writes to the file until the disk is full; the errno of the last write.
int FillDisk(const std::filesystem::path& file)
{
    // A failed open gives its errno too, so a caller comparing with ENOSPC also learns that the
    // file could not be made.
    OwnedFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!fd.IsOpen()) return errno;
    const std::string block(4096, 'f');
    // A write may be cut short when little room is left; it still counts as progress, and the loop
    // goes on until a write gets nothing in.
    while (::write(fd.Get(), block.data(), block.size()) > 0) {}
    // The value is taken before fd closes, so the close cannot change it.
    return errno;
}

// A 64 KiB tmpfs on a fresh folder, for one scope.
class ScopedSmallDisk {
public:
    // A refused mount does not throw: it leaves Mounted() false and the reason in Error(), and the
    // folder stays an ordinary one. Check Mounted() before filling it, or the writes go to the
    // real disk.
    explicit ScopedSmallDisk(const std::filesystem::path& folder) : folder_(folder)
    {
        std::filesystem::create_directory(folder_);
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=0700") == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~ScopedSmallDisk()
    {
        // MNT_DETACH takes the mount off the folder even if a file on it is still open; a folder
        // that is a mount point cannot be removed.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    ScopedSmallDisk(const ScopedSmallDisk&) = delete;
    ScopedSmallDisk& operator=(const ScopedSmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

class FullDiskTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test fills the disk below
        // an unmounted folder.
        if (!disk_.Mounted())
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk_.Error()
                         << "); mounting needs root or CAP_SYS_ADMIN";
        // Saved while there is room, so the tests start with a whole file; the key is read after
        // the save, which makes it.
        SaveFields(path_, SampleFields(0));
        key_ = quintaro::ReadPasswordKey();
    }

    // The key has a scratch folder of its own, outside the small disk, so filling that disk leaves
    // the key alone.
    settingstest::ScopedKeyFolder keys_;
    testsupport::TempDir dir_;
    // Must stay after dir_: the mount needs that folder to exist, and members are destroyed in
    // reverse order, so the unmount comes first.
    ScopedSmallDisk disk_{dir_.path() / "disk"};
    std::filesystem::path folder_ = dir_.path() / "disk";
    std::string path_ = (folder_ / "Quintaro.ini").string();
    std::optional<quintaro::SecretKey> key_;
};

TEST_F(FullDiskTest, SaveGivesTheWriteErrorAndKeepsTheOldFile)
{
    const std::string old = ReadText(path_);
    ASSERT_EQ(FillDisk(folder_ / "filler"), ENOSPC);
    try {
        SaveFields(path_, SampleFields(1));
        FAIL() << "saved on a full disk";
    } catch (const IniFileError& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + path_).c_str());
    }
    EXPECT_EQ(ReadText(path_), old);
    // The two are the settings file and the filler.
    EXPECT_EQ(settingstest::EntriesIn(folder_), 2u) << "a temporary file was left";

    // With room again the next save goes through.
    std::filesystem::remove(folder_ / "filler");
    SaveFields(path_, SampleFields(1));
    EXPECT_TRUE(HoldsOneOfTheSets(ReadText(path_), key_, {1}));
}

TEST_F(FullDiskTest, ATemporaryFileThatFilledTheDiskMakesRoomForTheNextSave)
{
    // A save killed while writing, with a file that grew until the disk was full.
    ASSERT_EQ(FillDisk(folder_ / ".Quintaro.ini.k1ll3d"), ENOSPC);
    // FillDisk has closed the file, so no lock is held on it. The disk is still full here, so the
    // save can succeed only if the leftover goes before the new data is written.
    SaveFields(path_, SampleFields(1));
    EXPECT_TRUE(HoldsOneOfTheSets(ReadText(path_), key_, {1}));
    EXPECT_EQ(settingstest::EntriesIn(folder_), 1u);
}

class StaleTempFileTest : public testing::Test {
protected:
    settingstest::ScopedKeyFolder keys_;
    testsupport::TempDir dir_;
    std::string path_ = (dir_.path() / "Quintaro.ini").string();
};

TEST_F(StaleTempFileTest, ASaveRemovesOnlyTheTemporaryFilesKilledSavesLeft)
{
    const std::filesystem::path& folder = dir_.path();
    const std::filesystem::path outside = folder / "outside.txt";
    settingstest::WriteText(outside, "not the program's");

    // Left by killed saves: no one holds them.
    for (const char* name : {".Quintaro.ini.abc123", ".Quintaro.ini.000000"}) settingstest::WriteText(folder / name, "[Dados");
    // Another process is still writing this one, and holds its lock.
    settingstest::WriteText(folder / ".Quintaro.ini.l1v3ly", "[Dados");
    // A flock belongs to the open file, not to the process, so a second open by the save below
    // meets this lock although both run in one process. It lasts until live closes at the end of
    // the test.
    const OwnedFd live(::open((folder / ".Quintaro.ini.l1v3ly").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(live.Get(), LOCK_EX | LOCK_NB), 0);
    // Not temporary files of this program's saves.
    const char* others[] = {".Quintaro.ini.bak", ".Quintaro.ini.ABC123", ".Quintaro.ini.abc1234", "Quintaro.ini.abc123",
                            ".Other.ini.abc123", ".quintaro.ini.abc123"};
    // Each name misses the pattern in one way: a suffix of three or seven characters instead of
    // six, capitals in it, no leading dot, another file's name, or a different case.
    for (const char* name : others) settingstest::WriteText(folder / name, "kept");
    // This name and the link's fit the pattern, so only their type tells them from a temporary
    // file.
    std::filesystem::create_directory(folder / ".Quintaro.ini.d1r000");
    std::filesystem::create_symlink(outside, folder / ".Quintaro.ini.l1nk00");

    SaveFields(path_, SampleFields(0));

    EXPECT_FALSE(std::filesystem::exists(folder / ".Quintaro.ini.abc123"));
    EXPECT_FALSE(std::filesystem::exists(folder / ".Quintaro.ini.000000"));
    EXPECT_TRUE(std::filesystem::exists(folder / ".Quintaro.ini.l1v3ly")) << "removed a live writer's file";
    for (const char* name : others) EXPECT_EQ(ReadText(folder / name), "kept") << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder / ".Quintaro.ini.d1r000"));
    // Looks at the link itself; exists() would follow it to outside.txt.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / ".Quintaro.ini.l1nk00"));
    EXPECT_EQ(ReadText(outside), "not the program's");
}

} // namespace
