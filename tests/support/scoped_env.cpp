/*
 * Constructors change the time zone, change the locale or make a folder, and destructors undo it;
 * the first two act on the whole process, other threads included.
 */
#include "tests/support/scoped_env.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace testsupport {

ScopedTimeZone::ScopedTimeZone(const char* tz)
{
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", tz, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (previous_) setenv("TZ", previous_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

ScopedLocale::ScopedLocale(const char* name)
{
    // A null name only queries; the result is copied because a later setlocale call may overwrite
    // it.
    if (const char* old = std::setlocale(LC_ALL, nullptr)) previous_ = old;
    available_ = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, previous_.empty() ? "C" : previous_.c_str()); }

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent)
{
    std::string pattern = (parent / "quintaro-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Failures go into ec instead of being thrown out of a destructor.
    std::error_code ec;
    // A test may have taken the write bit away; give it back before removing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

} // namespace testsupport
