// The steps of a write that survives a crash: write everything, flush the
// file, publish it under its name, flush the folder that names it.
#pragma once

#include <string>
#include <string_view>

namespace quintaro {

// Writes all of data, going on after interrupted or partial writes.
[[nodiscard]] bool WriteAll(int fd, std::string_view data);

// Flushes a folder, so that a rename or link in it is on the disk. A file
// system that cannot flush folders (EINVAL) counts as done.
[[nodiscard]] bool SyncFolder(const std::string& folder);

// A temporary file's name in its folder, removed again unless Keep() is
// called once the file has been published under its real name.
class TempPath {
public:
    TempPath() = default;
    ~TempPath();
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;

    void Set(std::string path) { path_ = std::move(path); }
    const std::string& Path() const { return path_; }
    void Keep() { path_.clear(); }

private:
    std::string path_;
};

} // namespace quintaro
