// Looking for a password where it must not be: its forms in bytes, files
// that hold one, and what the process prints meanwhile.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace secretscan {

// A password no other text contains: the label and 16 random hex digits.
inline std::string Marker(const std::string& label)
{
    std::random_device random;
    std::string marker = label + "-";
    for (int i = 0; i < 16; ++i) marker += "0123456789abcdef"[random() % 16];
    return marker;
}

// The ways a program keeps an ASCII text in the clear: UTF-8 (std::string,
// files, the wire) and UTF-16 (QString).
inline std::vector<std::string> ClearForms(const std::vector<std::string>& secrets)
{
    std::vector<std::string> forms;
    for (const std::string& secret : secrets) {
        forms.push_back(secret);
        std::string utf16;
        for (const char c : secret) {
            utf16 += c;
            utf16 += '\0';
        }
        forms.push_back(utf16);
    }
    return forms;
}

// Now, as file times go: the kernel stamps files from a coarse clock that
// can lag a few milliseconds behind, so a second earlier.
inline std::filesystem::file_time_type FileTimeNow()
{
    return std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);
}

inline bool Holds(std::string_view bytes, const std::vector<std::string>& forms)
{
    for (const std::string& form : forms)
        if (bytes.find(form) != std::string_view::npos) return true;
    return false;
}

inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The regular files under folder, changed since `since`, that hold one of
// the forms. Files that vanish or cannot be read meanwhile are passed over:
// others share the temporary folder.
inline std::vector<std::filesystem::path> FilesHolding(const std::filesystem::path& folder,
                                                       const std::vector<std::string>& forms,
                                                       std::filesystem::file_time_type since =
                                                           std::filesystem::file_time_type::min())
{
    namespace fs = std::filesystem;
    constexpr std::uintmax_t kLargest = 64u << 20;
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || fileError) continue;
        const auto changed = it->last_write_time(fileError);
        const auto size = it->file_size(fileError);
        if (fileError || changed < since || size > kLargest) continue;
        if (Holds(ReadAll(it->path()), forms)) found.push_back(it->path());
    }
    return found;
}

// Sends what the process writes to its standard output and error into a
// file for the life of the scope.
class OutputCapture {
public:
    explicit OutputCapture(const std::filesystem::path& file) : file_(file)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        savedOut_ = ::dup(STDOUT_FILENO);
        savedErr_ = ::dup(STDERR_FILENO);
        if (fd < 0 || savedOut_ < 0 || savedErr_ < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0)
            throw std::runtime_error("cannot capture the output");
        ::close(fd);
    }
    ~OutputCapture() { Stop(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Ends the capture and returns what was written.
    std::string Stop()
    {
        if (savedOut_ >= 0) {
            std::fflush(stdout);
            std::fflush(stderr);
            ::dup2(savedOut_, STDOUT_FILENO);
            ::dup2(savedErr_, STDERR_FILENO);
            ::close(savedOut_);
            ::close(savedErr_);
            savedOut_ = savedErr_ = -1;
        }
        return ReadAll(file_);
    }

private:
    std::filesystem::path file_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

} // namespace secretscan
