/*
 * Checks the key file that protects saved passwords, and the sealing of passwords with that key.
 * ReadPasswordKey gives nothing when there is no usable key, while ReadOrMakePasswordKey makes a
 * missing one and throws PasswordKeyError for one it refuses. ProtectPassword seals a password as
 * Base64 text and UnprotectPassword opens it again, giving back unchanged what does not open.
 * Environment variables decide where the key lives, so the fixtures hold a scoped key folder that
 * must be in place before a key is read or made.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "core/secrets/password_key.h"
#include "core/secrets/password_protection.h"
#include "tests/core/settings_fixtures.h"

namespace {

using quintaro::PasswordKeyError;
using quintaro::ProtectPassword;
using quintaro::ReadOrMakePasswordKey;
using quintaro::ReadPasswordKey;
using quintaro::SecretKey;
using quintaro::UnprotectPassword;

// The length is passed because a key may contain zero bytes. The result compares directly with the
// file, which holds the raw key.
std::string KeyBytes(const SecretKey& key) { return std::string(reinterpret_cast<const char*>(key.Data()), SecretKey::kSize); }

class PasswordKeyTest : public testing::Test {
protected:
    settingstest::ScopedKeyFolder keys_;
};

TEST_F(PasswordKeyTest, MadeOnFirstUseInAPrivateFolderAndKept)
{
    // Has to come before the first ReadOrMakePasswordKey, which creates both the folder and the
    // key.
    EXPECT_FALSE(ReadPasswordKey());
    EXPECT_FALSE(std::filesystem::exists(keys_.Config() / "quintaro")) << "reading made a folder";

    const SecretKey made = ReadOrMakePasswordKey();
    EXPECT_EQ(quintaro::PasswordKeyPath(), keys_.KeyFile().string());
    EXPECT_EQ(settingstest::ModeOf(keys_.KeyFile().parent_path()), 0700u);
    EXPECT_EQ(settingstest::ModeOf(keys_.KeyFile()), 0600u);
    EXPECT_EQ(settingstest::ReadText(keys_.KeyFile()), KeyBytes(made));
    EXPECT_EQ(settingstest::EntriesIn(keys_.KeyFile().parent_path()), 1u) << "temporary file left";

    EXPECT_EQ(KeyBytes(ReadOrMakePasswordKey()), KeyBytes(made));
    const auto read = ReadPasswordKey();
    // Stops the test here when there is no key, since the next line dereferences it.
    ASSERT_TRUE(read);
    EXPECT_EQ(KeyBytes(*read), KeyBytes(made));
}

TEST_F(PasswordKeyTest, MissingParentFoldersAreMadePrivateToo)
{
    // Overrides the fixture's setting for this test. Neither deep nor er exists yet, so both
    // levels have to be made.
    settingstest::ScopedVariable config("XDG_CONFIG_HOME", (keys_.Config() / "deep" / "er").c_str());
    ReadOrMakePasswordKey();
    EXPECT_EQ(settingstest::ModeOf(keys_.Config() / "deep" / "er"), 0700u);
    EXPECT_EQ(settingstest::ModeOf(keys_.Config() / "deep" / "er" / "quintaro" / "password.key"), 0600u);
}

TEST_F(PasswordKeyTest, FolderFollowsXdgThenHome)
{
    const std::string home = (keys_.Config() / "home").string();
    settingstest::ScopedVariable homeVariable("HOME", home.c_str());
    const struct {
        const char* xdg;
        std::string folder;
    } cases[] = {
        {"/elsewhere/config", "/elsewhere/config/quintaro"},
        {nullptr, home + "/.config/quintaro"},
        {"", home + "/.config/quintaro"},
        {"relative/config", home + "/.config/quintaro"}, // not absolute: ignored
    };
    for (const auto& c : cases) {
        // Set for one pass of the loop only. A null pointer leaves the variable unset and "" sets
        // it to nothing; both fall back to HOME.
        settingstest::ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(quintaro::PasswordKeyFolder(), c.folder) << (c.xdg ? c.xdg : "(unset)");
    }

    // Without HOME, the account's home folder from the user database.
    settingstest::ScopedVariable noXdg("XDG_CONFIG_HOME", nullptr);
    settingstest::ScopedVariable noHome("HOME", nullptr);
    const std::string folder = quintaro::PasswordKeyFolder();
    EXPECT_TRUE(folder.ends_with("/.config/quintaro")) << folder;
    // An empty home folder would give exactly this text and still pass the check on the ending.
    EXPECT_NE(folder, "/.config/quintaro");
}

TEST_F(PasswordKeyTest, KeyOpenToOtherUsersIsRefused)
{
    const SecretKey made = ReadOrMakePasswordKey();
    // Each mode gives the group or others at least one bit, down to 0602, which lets others write
    // but not read. The owner can read and write in all of them, so the refusal is not a failure
    // to open the file.
    for (const unsigned mode : {0644u, 0640u, 0604u, 0660u, 0602u}) {
        std::filesystem::permissions(keys_.KeyFile(), static_cast<std::filesystem::perms>(mode));
        try {
            ReadOrMakePasswordKey();
            ADD_FAILURE() << "mode " << std::oct << mode << " accepted";
        } catch (const PasswordKeyError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(keys_.KeyFile().string()), std::string::npos) << message;
            EXPECT_NE(message.find("open to other users"), std::string::npos) << message;
        }
        EXPECT_FALSE(ReadPasswordKey()) << std::oct << mode;
        // Refused, not replaced.
        EXPECT_EQ(settingstest::ReadText(keys_.KeyFile()), KeyBytes(made));
    }
}

TEST_F(PasswordKeyTest, DamagedKeyIsRefusedAndLeftAsItIs)
{
    std::filesystem::create_directories(keys_.KeyFile().parent_path());
    // No bytes at all, one byte too few, one too many, and far too many.
    for (const std::string& content : {std::string(), std::string(31, 'k'), std::string(33, 'k'), std::string(4096, 'k')}) {
        settingstest::WriteText(keys_.KeyFile(), content);
        // Without this the file could be open to other users, and the refusal would be for its
        // mode and not for its size.
        std::filesystem::permissions(keys_.KeyFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_FALSE(ReadPasswordKey()) << content.size();
        try {
            ReadOrMakePasswordKey();
            ADD_FAILURE() << content.size() << " bytes accepted";
        } catch (const PasswordKeyError& e) {
            EXPECT_NE(std::string(e.what()).find("is damaged"), std::string::npos) << e.what();
        }
        EXPECT_EQ(settingstest::ReadText(keys_.KeyFile()), content);
    }
}

TEST_F(PasswordKeyTest, KeyFolderThatCannotBeMade)
{
    settingstest::WriteText(keys_.Config() / "quintaro", "a file where the folder should be");
    EXPECT_THROW(ReadOrMakePasswordKey(), PasswordKeyError);
    EXPECT_FALSE(ReadPasswordKey());
}

TEST_F(PasswordKeyTest, RacingMakersAllEndWithTheSameKey)
{
    // Each round starts without a key; every thread must get the one that
    // was published, never one of its own that lost.
    for (int round = 0; round < 20; ++round) {
        // Removes the folder too, so the threads also race to create that.
        std::filesystem::remove_all(keys_.Config() / "quintaro");
        std::array<std::string, 4> keys;
        // A starting gate: each thread counts down from 4 and yields until it reads 0, so that the
        // calls fall close together.
        std::atomic<int> waiting{static_cast<int>(keys.size())};
        std::vector<std::thread> threads;
        for (auto& key : keys)
            threads.emplace_back([&waiting, &key] {
                --waiting;
                while (waiting.load() > 0) std::this_thread::yield();
                // Each thread writes only its own element, and the elements are read after the
                // joins, so no lock is needed.
                key = KeyBytes(ReadOrMakePasswordKey());
            });
        for (auto& t : threads) t.join();
        const std::string stored = settingstest::ReadText(keys_.KeyFile());
        for (const auto& key : keys) ASSERT_EQ(key, stored) << "round " << round;
    }
}

class PasswordProtectionTest : public PasswordKeyTest {
protected:
    // Makes the key that held_ then reads, so the two stay in this order; the other way round
    // held_ would be empty. The base class has set up the key folder before either.
    SecretKey key_ = ReadOrMakePasswordKey();
    std::optional<SecretKey> held_ = ReadPasswordKey();
};

TEST_F(PasswordProtectionTest, RoundTripThroughBase64)
{
    const std::string passwords[] = {"s3nha", "x", "a b\tc=\"d\"", "\xC3\xA7\xC3\xA3o", std::string(300, 'p')};
    for (const std::string& password : passwords) {
        const std::string stored = ProtectPassword(key_, password);
        // (A one-letter password turns up in Base64 text by chance.)
        if (password.size() >= 5) {
            EXPECT_EQ(stored.find(password), std::string::npos);
        }
        // Standard Base64 with padding of nonce, tag and ciphertext.
        std::vector<unsigned char> raw(stored.size());
        // With no end pointer given, the decoder fails on text it cannot use up, so a result of 0
        // means that all of it was Base64.
        std::size_t size = 0;
        ASSERT_EQ(sodium_base642bin(raw.data(), raw.size(), stored.data(), stored.size(), nullptr, &size, nullptr,
                                    sodium_base64_VARIANT_ORIGINAL),
                  0)
            << stored;
        // For s3nha that is 24 + 16 + 5 = 45 bytes, which make 60 characters.
        EXPECT_EQ(size, crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size());
        EXPECT_EQ(stored.size() % 4, 0u);

        EXPECT_EQ(UnprotectPassword(held_, stored), password);
        // A fresh nonce each time.
        EXPECT_NE(ProtectPassword(key_, password), stored);
    }
}

TEST_F(PasswordProtectionTest, ValuesThatDoNotOpenAreTakenUnchanged)
{
    const std::string good = ProtectPassword(key_, "segredo");
    std::string tampered = good;
    // Swaps one Base64 letter for another, so the text still decodes. The 47 bytes of a sealed
    // segredo make 64 characters, and index 32 is the first one after the 24-byte nonce, in the
    // tag.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';

    // The cut value loses a whole group of four and so is still valid Base64: 45 bytes instead of
    // 47, which decode but no longer match the tag.
    const std::string cases[] = {
        "",
        "plain password",
        "c2VuaGE=",                 // valid Base64, far too short to be sealed
        good.substr(0, good.size() - 4), // cut
        good + "=",
        good + "\n",
        tampered,
        std::string(64, 'A'),       // Base64 of zeros, long enough, no tag
    };
    for (const auto& stored : cases) EXPECT_EQ(UnprotectPassword(held_, stored), stored) << stored;

    // No key at all: everything, even a good value, stays as stored.
    EXPECT_EQ(UnprotectPassword(std::nullopt, good), good);
}

// libsodium decodes any byte from 0x80 up as '/': a value with such a byte
// in place of a '/' used to open as the password.
TEST_F(PasswordProtectionTest, NonAsciiByteInPlaceOfASlashIsNoBase64)
{
    std::string good;
    // The random nonce decides whether a slash turns up. Some 37 in 100 values have none, so a few
    // tries are nearly sure to find one.
    for (int i = 0; i < 100 && good.find('/') == std::string::npos; ++i) good = ProtectPassword(key_, "segredo");
    const std::size_t slash = good.find('/');
    ASSERT_NE(slash, std::string::npos);
    // The lowest and highest bytes outside ASCII, and the slash itself with its top bit set.
    for (const char byte : {'\x80', '\xAF', '\xFF'}) {
        std::string stored = good;
        stored[slash] = byte;
        EXPECT_EQ(UnprotectPassword(held_, stored), stored);
    }
    // The control: with the slash in place the value opens, so the changed byte alone made the
    // difference.
    EXPECT_EQ(UnprotectPassword(held_, good), "segredo");
}

TEST_F(PasswordProtectionTest, AnotherAccountsValueStaysItsBase64Text)
{
    const std::string fromHere = ProtectPassword(key_, "segredo");
    settingstest::ScopedKeyFolder otherAccount;
    // Gives the second folder a key of its own. Without one, the value would stay as it is for
    // want of any key, and not because the key is the wrong one.
    const SecretKey otherKey = ReadOrMakePasswordKey();
    EXPECT_EQ(UnprotectPassword(ReadPasswordKey(), fromHere), fromHere);
}

} // namespace
