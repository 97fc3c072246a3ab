#include "core/text/locale_charset.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace quintaro {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// An iconv descriptor from a character set to UTF-8, closed once.
class ToUtf8Converter {
public:
    explicit ToUtf8Converter(const char* charset)
        : cd_(iconv_open("UTF-8", charset))
    {
        // A set iconv does not know: UTF-8 is the likeliest, and invalid
        // bytes are still replaced rather than passed on.
        if (!valid()) cd_ = iconv_open("UTF-8", "UTF-8");
    }
    ~ToUtf8Converter()
    {
        if (valid()) iconv_close(cd_);
    }
    ToUtf8Converter(const ToUtf8Converter&) = delete;
    ToUtf8Converter& operator=(const ToUtf8Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

} // namespace

std::string LocaleBytesToUtf8(std::string_view bytes) { return BytesToUtf8(bytes, nl_langinfo(CODESET)); }

std::string BytesToUtf8(std::string_view bytes, const char* charset)
{
    ToUtf8Converter converter(charset);
    if (!converter.valid()) return std::string(bytes);

    std::string text;
    text.reserve(bytes.size());
    char buffer[4096];
    // iconv takes a non-const input pointer but never writes through it.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter.get(), &in, &inLeft, &out, &outLeft);
        text.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        text += kReplacement;
        if (errno == EINVAL) break; // a sequence cut off by the end of the output
        ++in;                       // EILSEQ: step over the one offending byte
        --inLeft;
    }
    // Ends any shift state of a stateful character set.
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    iconv(converter.get(), nullptr, nullptr, &out, &outLeft);
    text.append(buffer, static_cast<std::size_t>(out - buffer));
    return text;
}

} // namespace quintaro
