/*
 * Opens a transcript file, either under a fresh name in the folder or at a given path, and appends
 * text to it. InFolder makes the folder, claims an unused name and only then prunes the old files.
 * Trouble on the way is kept as a message in problem_ and leaves the descriptor closed, after
 * which Append does nothing, so callers can go on writing without checking.
 */
#include "core/report/transcript_file.h"

#include "core/settings/user_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace quintaro {
namespace {

namespace fs = std::filesystem;

// Given to new files and also the filter in Prune, which leaves files with other extensions alone.
constexpr char kExtension[] = ".txt";

// Sorts as it runs: the newest name is the largest.
std::string NameFor(std::chrono::system_clock::time_point started)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(started);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(started.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char name[64];
    std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S", &local);
    char withMillis[80];
    // The zeros keep names in order within a second: .045 sorts before .100, while .45 would sort
    // after it.
    std::snprintf(withMillis, sizeof withMillis, "%s.%03lld", name, static_cast<long long>(millis));
    return withMillis;
}

// The oldest transcripts beyond the newest `kept` go.
void Prune(const fs::path& folder, std::size_t kept)
{
    std::vector<fs::path> transcripts;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == kExtension) transcripts.push_back(entry.path());
    if (transcripts.size() <= kept) return;
    std::sort(transcripts.begin(), transcripts.end());
    // Adding kept to i avoids an unsigned subtraction. With 52 files and 50 kept, i runs over 0
    // and 1, the two smallest names. A file that cannot be removed does not stop the rest.
    for (std::size_t i = 0; i + kept < transcripts.size(); ++i) fs::remove(transcripts[i], ec);
}

} // namespace

fs::path TranscriptFolder()
{
    const std::string state = UserStateHome();
    // With no home folder known, the current folder rather than the root.
    return (state.empty() ? fs::path(".") : fs::path(state)) / "quintaro" / "runs";
}

TranscriptFile TranscriptFile::InFolder(const fs::path& folder, std::chrono::system_clock::time_point started)
{
    TranscriptFile file;
    int error = 0;
    std::error_code ec;
    if (const auto failure = MakePrivateFolders(folder.string())) {
        file.path_ = folder;
        file.Fail("Unable to create the folder of the transcripts " + failure->folder, failure->error);
        return file;
    }
    if (!fs::is_directory(folder, ec)) {  // something else in its place
        file.path_ = folder;
        // No system call reported an error here, so the reason is supplied by hand.
        file.Fail("Unable to create the folder of the transcripts " + folder.string(), ENOTDIR);
        return file;
    }
    // Two runs started in the same millisecond get names of their own.
    const std::string name = NameFor(started);
    // A taken name leads to the next one, ending in .045-2.txt after .045.txt. Other errors end
    // the loop at once, since a new name would not cure them.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string fileName = name;
        if (attempt > 1) fileName.append("-").append(std::to_string(attempt));
        file.path_ = folder / fileName.append(kExtension);
        // O_EXCL makes an existing file an error instead of opening it, which is what moves the
        // loop on to another name.
        file.fd_ = OwnedFd(::open(file.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (file.fd_.IsOpen()) break;
        error = errno;
        if (error != EEXIST) break;
    }
    if (!file.fd_.IsOpen()) file.Fail("Unable to write to " + file.path_.string(), error);
    // Pruned only after a successful open, so a failed start costs no old transcript; the new file
    // counts among those kept.
    if (file.fd_.IsOpen()) Prune(folder, kTranscriptsKept);
    return file;
}

TranscriptFile TranscriptFile::AtPath(const fs::path& path)
{
    TranscriptFile file;
    file.path_ = path;
    // The mode given here applies only to a file being created; one that already exists keeps its
    // own until the fchmod below.
    file.fd_ = OwnedFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // It names the pharmacy and its logins: for the user alone, as in the
    // folder of the transcripts.
    if (!file.fd_.IsOpen() || ::fchmod(file.fd_.Get(), 0600) != 0) {
        file.Fail("Unable to write to " + path.string(), errno);
        file.fd_ = OwnedFd();
    }
    return file;
}

void TranscriptFile::Append(std::string_view text)
{
    if (!problem_.empty() || !fd_.IsOpen()) return;
    while (!text.empty()) {
        const ssize_t written = ::write(fd_.Get(), text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail("Unable to write to " + path_.string(), errno);
            // Closed after Fail has taken errno, which closing could change.
            fd_ = OwnedFd();
            return;
        }
        // write may take only part: of 5000 bytes it may accept 4096, and the next turn sends the
        // other 904.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void TranscriptFile::Fail(const std::string& what, int error)
{
    // Later failures are dropped, so the message names the first cause.
    if (problem_.empty()) problem_ = what + ": " + std::strerror(error);
}

} // namespace quintaro
