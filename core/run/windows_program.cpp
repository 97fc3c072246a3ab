#include "core/run/windows_program.h"

#include "base/owned_fd.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>

namespace quintaro {
namespace {

// The PE layout: the DOS header's last field (at 0x3C) is the offset of the
// "PE\0\0" signature, followed by the machine the program is for.
constexpr off_t kPeOffsetField = 0x3C;
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
// A PE header further in than this is no header a linker writes.
constexpr std::uint32_t kMaxPeOffset = 64 * 1024;
// The signature and the COFF header; then the optional header and the
// section table, an entry per section.
constexpr std::size_t kCoffHeaderEnd = 24;
constexpr std::size_t kSectionEntrySize = 40;

bool ReadAt(int fd, off_t offset, unsigned char* bytes, std::size_t count)
{
    return ::pread(fd, bytes, count, offset) == static_cast<ssize_t>(count);
}

std::uint32_t LittleEndian(const unsigned char* bytes, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

// The language of a locale name such as "pt_BR.UTF-8"; empty for C and POSIX.
// Whether a locale name such as "pt_BR.UTF-8" is of this language ("pt") or
// language and country ("zh_TW").
bool IsOf(std::string_view locale, std::string_view language)
{
    return locale.starts_with(language) &&
           (locale.size() == language.size() || std::string_view("_.@").find(locale[language.size()]) != std::string_view::npos);
}

} // namespace

ProgramKind ReadProgramKind(const std::string& path)
{
    OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    unsigned char magic[2] = {};
    if (!fd.IsOpen() || !ReadAt(fd.Get(), 0, magic, 2) || magic[0] != 'M' || magic[1] != 'Z') return ProgramKind::Linux;

    unsigned char field[4];
    if (!ReadAt(fd.Get(), kPeOffsetField, field, 4)) return ProgramKind::WindowsDamaged;
    const std::uint32_t peOffset = LittleEndian(field, 4);
    unsigned char header[kCoffHeaderEnd];
    if (peOffset > kMaxPeOffset || !ReadAt(fd.Get(), peOffset, header, sizeof header) ||
        std::string_view(reinterpret_cast<const char*>(header), 4) != std::string_view("PE\0\0", 4))
        return ProgramKind::WindowsDamaged;

    // Cut short, a program lacks the end of some section's data.
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return ProgramKind::WindowsDamaged;
    const std::uint32_t sections = LittleEndian(header + 6, 2);
    const off_t sectionTable = peOffset + kCoffHeaderEnd + LittleEndian(header + 20, 2);
    for (std::uint32_t i = 0; i < sections; ++i) {
        unsigned char section[kSectionEntrySize];
        if (!ReadAt(fd.Get(), sectionTable + i * kSectionEntrySize, section, sizeof section))
            return ProgramKind::WindowsDamaged;
        const off_t dataEnd = off_t{LittleEndian(section + 20, 4)} + LittleEndian(section + 16, 4);
        if (dataEnd > info.st_size) return ProgramKind::WindowsDamaged;
    }
    switch (LittleEndian(header + 4, 2)) {
    case kMachineAmd64: return ProgramKind::Windows64;
    case kMachineI386: return ProgramKind::Windows32;
    default: return ProgramKind::WindowsOther;
    }
}

std::string ProgramKindText(ProgramKind kind)
{
    switch (kind) {
    case ProgramKind::Linux: return "programa do Linux";
    case ProgramKind::Windows64: return "programa do Windows de 64 bits";
    case ProgramKind::Windows32: return "programa do Windows de 32 bits";
    case ProgramKind::WindowsOther: return "programa do Windows para outro tipo de processador";
    case ProgramKind::WindowsDamaged: return "programa do Windows danificado ou incompleto";
    }
    return {};
}

std::string WindowsCodePage()
{
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // Wine's table of ANSI code pages, kept to the languages whose page is
    // not the Western one (no library offers it); C and POSIX are English.
    struct Entry { std::string_view language, codePage; };
    static constexpr std::array<Entry, 33> kCodePages{{
        {"cs", "CP1250"}, {"hu", "CP1250"}, {"pl", "CP1250"}, {"ro", "CP1250"}, {"sk", "CP1250"},
        {"sl", "CP1250"}, {"hr", "CP1250"}, {"bs", "CP1250"}, {"sq", "CP1250"},
        {"ru", "CP1251"}, {"uk", "CP1251"}, {"bg", "CP1251"}, {"be", "CP1251"}, {"mk", "CP1251"},
        {"sr", "CP1251"}, {"kk", "CP1251"},
        {"el", "CP1253"}, {"tr", "CP1254"}, {"az", "CP1254"}, {"he", "CP1255"}, {"ar", "CP1256"},
        {"fa", "CP1256"}, {"ur", "CP1256"}, {"et", "CP1257"}, {"lv", "CP1257"}, {"lt", "CP1257"},
        {"vi", "CP1258"}, {"th", "CP874"}, {"ja", "CP932"}, {"ko", "CP949"},
        {"zh_TW", "CP950"}, {"zh_HK", "CP950"}, {"zh", "CP936"}, // the countries before the language
    }};
    for (const Entry& entry : kCodePages)
        if (IsOf(locale, entry.language)) return std::string(entry.codePage);
    return "CP1252";
}

} // namespace quintaro
