// The TLS versions Quintaro knows, in one table: what each is called where
// a person reads it, its word for quintaro-cli run --tls, whether the window
// has a box for it, its protocol number, and what the TLS library does with
// it. Every layer reads the versions from here; net/ checks the numbers
// against the TLS library's own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace tls {

// In the order of the window's boxes; TLS 1.3 has no box.
enum class Version : std::uint8_t { SSL2, SSL3, TLS10, TLS11, TLS12, TLS13 };

struct VersionRow {
    Version version;
    std::string_view name;    // "TLS 1.2": the window box's caption, the transcript's and the errors' label
    std::string_view number;  // "1.2": how the diagnosis names it
    std::string_view option;  // its word in run --tls; empty: the option does not take it
    int protocolNumber;       // the protocol's own version number (0x0303 for TLS 1.2), as TLS libraries name it
    bool windowBox;           // the window has a box for it: phase 1 may be limited to it
    bool tickedAtStart;       // its box is ticked when the window opens, and run --tls defaults to it
    bool librarySpeaks;       // the TLS library can offer it: the later phases allow them all, the diagnosis tries each
    // The TLS library offers it by default, as with no box ticked (OpenSSL 3
    // allows TLS 1.0 and 1.1 only at security level 0, above its default).
    bool libraryDefault;
};

inline constexpr VersionRow kVersions[] = {
    {Version::SSL2, "SSL 2.0", "2.0", "ssl2", 0x0002, true, false, false, false},
    {Version::SSL3, "SSL 3.0", "3.0", "ssl3", 0x0300, true, false, false, false},
    {Version::TLS10, "TLS 1.0", "1.0", "1.0", 0x0301, true, false, true, false},
    {Version::TLS11, "TLS 1.1", "1.1", "1.1", 0x0302, true, false, true, false},
    {Version::TLS12, "TLS 1.2", "1.2", "1.2", 0x0303, true, true, true, true},
    {Version::TLS13, "TLS 1.3", "1.3", "", 0x0304, false, false, true, true},
};

constexpr const VersionRow& RowOf(Version version) { return kVersions[static_cast<std::size_t>(version)]; }

// The row with this protocol number; none for a number the table lacks.
constexpr const VersionRow* RowWithNumber(int protocolNumber)
{
    for (const VersionRow& row : kVersions)
        if (row.protocolNumber == protocolNumber) return &row;
    return nullptr;
}

// A set of versions, such as the ones a call may offer. Empty: the TLS
// library's defaults.
class VersionSet {
public:
    constexpr VersionSet() = default;
    constexpr VersionSet(std::initializer_list<Version> versions)
    {
        for (Version v : versions) Include(v);
    }
    static constexpr VersionSet FromBits(std::uint8_t bits)
    {
        VersionSet s;
        s.bits_ = bits & kAllBits;
        return s;
    }

    constexpr void Include(Version v) { bits_ |= Bit(v); }
    constexpr bool Contains(Version v) const { return bits_ & Bit(v); }
    constexpr bool Empty() const { return bits_ == 0; }
    friend constexpr bool operator==(VersionSet, VersionSet) = default;

private:
    static constexpr std::uint8_t kAllBits = (1u << std::size(kVersions)) - 1;
    static constexpr std::uint8_t Bit(Version v) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(v)); }
    std::uint8_t bits_ = 0;
};

// The versions whose row holds column, in the table's order.
template <bool VersionRow::*column>
constexpr auto VersionsWhere()
{
    constexpr std::size_t count = [] {
        std::size_t n = 0;
        for (const VersionRow& row : kVersions) n += row.*column ? 1 : 0;
        return n;
    }();
    std::array<Version, count> versions{};
    std::size_t i = 0;
    for (const VersionRow& row : kVersions)
        if (row.*column) versions[i++] = row.version;
    return versions;
}

// The versions the TLS library speaks, lowest first.
inline constexpr auto kSpokenVersions = VersionsWhere<&VersionRow::librarySpeaks>();
// The versions the window has a box for, in the boxes' order.
inline constexpr auto kBoxedVersions = VersionsWhere<&VersionRow::windowBox>();

template <std::size_t N>
constexpr VersionSet SetOf(const std::array<Version, N>& versions)
{
    VersionSet set;
    for (Version v : versions) set.Include(v);
    return set;
}

// What the window starts with ticked, and run --tls without the option.
constexpr VersionSet StartingChoice() { return SetOf(VersionsWhere<&VersionRow::tickedAtStart>()); }

static_assert([] {
    for (std::size_t i = 0; i < std::size(kVersions); ++i)
        if (static_cast<std::size_t>(kVersions[i].version) != i) return false;
    return true;
}(), "the rows are in the order of Version");

} // namespace tls
