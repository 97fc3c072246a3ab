// Stored passwords as the settings file may hold them: anyone can edit it, or
// copy it from another account. A value that does not decode or authenticate
// is taken unchanged; a password protected here comes back as it was, and
// one changed anywhere in its stored form comes back as that stored form.
// The key lives in a folder of the target's own, removed when it ends.
#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/secrets/password_key.h"
#include "core/secrets/password_protection.h"

namespace {

using quintaro::SecretKey;

// Randomness from a fixed seed, started again for every input, so that a
// finding replays: the key and every nonce come out the same each time.
std::uint64_t& RandomCounter()
{
    static std::uint64_t counter = 0;
    return counter;
}

void RandomFill(void* buf, std::size_t size)
{
    unsigned char seed[randombytes_SEEDBYTES] = {};
    std::memcpy(seed, &RandomCounter(), sizeof(std::uint64_t));
    ++RandomCounter();
    randombytes_buf_deterministic(buf, size, seed);
}

std::uint32_t Random32()
{
    std::uint32_t value;
    RandomFill(&value, sizeof value);
    return value;
}

const char* RandomName() { return "replayable"; }

randombytes_implementation replayable = {RandomName, Random32, nullptr, nullptr, RandomFill, nullptr};

std::filesystem::path& KeyHome()
{
    static std::filesystem::path home;
    return home;
}

std::optional<SecretKey>& Key()
{
    static std::optional<SecretKey> key;
    return key;
}

void RemoveKeyHome()
{
    Key().reset();
    std::error_code ignored;
    std::filesystem::remove_all(KeyHome(), ignored);
}

void CheckUnprotect(const std::optional<SecretKey>& key, const std::string& stored, const std::string& expected)
{
    if (quintaro::UnprotectPassword(key, stored) != expected) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    randombytes_set_implementation(&replayable); // before libsodium starts
    std::string folder = (std::filesystem::temp_directory_path() / "quintaro-fuzz-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    KeyHome() = folder;
    std::atexit(RemoveKeyHome);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    Key() = quintaro::ReadOrMakePasswordKey();
    if (!quintaro::ReadPasswordKey()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RandomCounter() = 1; // the key took the first draw
    const std::optional<SecretKey>& key = Key();
    const std::string raw(reinterpret_cast<const char*>(data), size);

    // Nothing from outside can authenticate under a key made in this run.
    CheckUnprotect(key, raw, raw);
    CheckUnprotect(std::nullopt, raw, raw);

    FuzzedDataProvider in(data, size);
    const std::string password = in.ConsumeRandomLengthString(256);
    const std::string stored = quintaro::ProtectPassword(*key, password);
    CheckUnprotect(key, stored, password);
    CheckUnprotect(std::nullopt, stored, stored);

    // One byte of the stored form changed: no longer the password, the
    // changed text itself.
    if (!stored.empty() && in.remaining_bytes() >= 2) {
        std::string tampered = stored;
        const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, tampered.size() - 1);
        const char with = in.ConsumeIntegral<char>();
        if (tampered[at] != with) {
            tampered[at] = with;
            CheckUnprotect(key, tampered, tampered);
        }
    }
    return 0;
}
