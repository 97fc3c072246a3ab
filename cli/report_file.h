// A file a report goes to, opened when the command starts so that one that
// cannot be written stops the command before it serves or calls anything.
#pragma once

#include <string>
#include <string_view>

#include "base/owned_fd.h"

namespace quintaro::cli {

class ReportFile {
public:
    enum class Mode {
        Replace,  // the report is written whole at the end
        Append,   // each entry is added as it comes
    };
    // Throws std::runtime_error (a message for people) when the file cannot
    // be opened for writing.
    ReportFile(std::string path, Mode mode);

    // Writes text with one write call (a short write comes only with a full
    // disk), so that a line added to an appended file is whole even when the
    // process is killed. Throws std::runtime_error.
    void Write(std::string_view text);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    OwnedFd fd_;
};

} // namespace quintaro::cli
