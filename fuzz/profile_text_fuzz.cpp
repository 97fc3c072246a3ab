// The settings file's text, as anyone may have edited it. Reading every key
// of any text works; the text comes back byte for byte when nothing is set;
// setting one key changes that key's line (or adds one, or a section with it)
// and nothing else, every other key reads as before, and a value as the
// program writes it reads back as written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings/profile_text.h"

namespace {

using quintaro::ProfileText;

constexpr const char* kSections[] = {"DadosSolicitacao", "dadossolicitacao", "Outra"};
constexpr const char* kKeys[] = {"CNPJ", "LoginFarmacia", "SenhaFarmacia", "LoginVendedor", "SenhaVendedor", "cnpj"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// Every (section, key) the text names, found the plain way: a line starting
// with '[' and holding ']' names a section, any other line with '=' a key.
std::vector<std::pair<std::string, std::string>> NamesIn(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> names;
    std::string section;
    for (std::string_view line : Lines(text)) {
        line = Trim(line);
        if (!line.empty() && line.front() == '[' && line.find(']') != std::string_view::npos) {
            section = Trim(line.substr(1, line.find(']') - 1));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos) names.emplace_back(section, Trim(line.substr(0, eq)));
    }
    return names;
}

// A name as the program's own are: letters, digits and '_', never empty.
std::string Name(FuzzedDataProvider& in, const auto& known)
{
    if (in.ConsumeBool()) return in.PickValueInArray(known);
    std::string name;
    for (char c : in.ConsumeRandomLengthString(16))
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') name += c;
    return name.empty() ? std::string("K") : name;
}

// A value reads back as written unless the reading rules change it: blanks
// at the ends, enclosing quotation marks, more than 2047 characters.
bool ReadsBackAsWritten(std::string_view value)
{
    if (Trim(value) != value) return false;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return false;
    std::size_t chars = 0;
    for (char c : value) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return chars <= ProfileText::kMaxValueChars;
}

// The lines of after are those of before with one changed, or with one or
// two added (a key, or a section with its key); true when so. A byte order
// mark stays in front of the text, not of its first line.
bool OnlyOneEntryChanged(std::string_view before, std::string_view after)
{
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (before.starts_with(kBom)) {
        if (!after.starts_with(kBom)) return false;
        before.remove_prefix(kBom.size());
        after.remove_prefix(kBom.size());
    }
    const auto a = Lines(before);
    const auto b = Lines(after);
    if (b.size() == a.size()) {
        std::size_t differ = 0;
        for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
        return differ <= 1;
    }
    if (b.size() == a.size() + 1) {
        std::size_t i = 0;
        while (i < a.size() && a[i] == b[i]) ++i;
        for (; i < a.size(); ++i)
            if (a[i] != b[i + 1]) return false;
        return true;
    }
    if (b.size() == a.size() + 2) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string section = Name(in, kSections);
    const std::string key = Name(in, kKeys);
    std::string value;
    // The file refuses line breaks and nulls in a value before it gets here.
    for (char c : in.ConsumeRandomLengthString(4096))
        if (c != '\r' && c != '\n' && c != '\0') value += c;
    const std::string text = in.ConsumeRemainingBytesAsString();

    ProfileText profile(text);
    if (profile.Text() != text) std::abort();

    const auto names = NamesIn(text);
    std::vector<std::string> before;
    before.reserve(names.size());
    for (const auto& [s, k] : names) before.push_back(profile.Value(s, k));

    profile.SetValue(section, key, value);
    const std::string written = profile.Text();
    if (!OnlyOneEntryChanged(text, written)) std::abort();

    // Read back from the text, as the next start reads the file.
    const ProfileText reread(written);
    if (ReadsBackAsWritten(value) && reread.Value(section, key) != value) std::abort();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& [s, k] = names[i];
        if (SameName(s, section) && SameName(k, key)) continue;
        if (reread.Value(s, k) != before[i]) std::abort();
    }
    return 0;
}
