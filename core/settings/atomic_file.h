// Whole-file reads, and writes that replace a file in one step: a reader sees
// the old content or the new, never a torn or empty file, even after a crash
// or with the disk full.
#pragma once

#include <string>
#include <string_view>

namespace quintaro {

enum class FileRead { Read, Missing, Failed };

// Puts the file's bytes in content, with room for at least room more bytes,
// so an edit made in place does not move them. Missing: there is no such
// file; Failed: it exists but cannot be read (content is then empty).
FileRead ReadWholeFile(const std::string& path, std::string& content, std::size_t room = 0);

// Writes content to a new file beside path, flushes it to the disk and renames
// it over path, keeping the old file's mode and owner (0644 less the umask for
// a new file). A file the caller may not write is not replaced. False when any
// step failed; the old file is then untouched and no temporary file is left.
// A temporary file that a killed writer left beside path is removed; one that
// a live writer is still writing is not.
[[nodiscard]] bool ReplaceFileContents(const std::string& path, std::string_view content);

} // namespace quintaro
