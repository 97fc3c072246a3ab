// The file a run's transcript goes to: one per run, private to the user,
// written as the run goes, and only the newest few kept.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/owned_fd.h"

namespace quintaro {

inline constexpr std::size_t kTranscriptsKept = 50;

// $XDG_STATE_HOME/quintaro/runs/, or ~/.local/state/quintaro/runs/.
std::filesystem::path TranscriptFolder();

// Never throws: a transcript that cannot be written must not fail the run.
// The first failure is kept for the caller to mention once.
class TranscriptFile {
public:
    // A new file in folder (made 0700 as needed), named by the run's start
    // time; the oldest files beyond the newest kTranscriptsKept go.
    static TranscriptFile InFolder(const std::filesystem::path& folder,
                                   std::chrono::system_clock::time_point started);
    // Exactly this file, made anew.
    static TranscriptFile AtPath(const std::filesystem::path& path);

    const std::filesystem::path& Path() const { return path_; }
    // Empty while every write has worked.
    const std::string& Problem() const { return problem_; }

    // Appends the text as it is; the caller has made it fit to read.
    void Append(std::string_view text);

private:
    TranscriptFile() = default;
    void Fail(const std::string& what, int error);

    std::filesystem::path path_;
    OwnedFd fd_;
    std::string problem_;
};

} // namespace quintaro
