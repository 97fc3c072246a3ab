// TXSDateTime: one point in time as records carry it, written and read in the
// XML Schema dateTime form.
#pragma once

#include <string>
#include <string_view>

#include "service/soap/date_time.h"
#include "service/soap/record_table.h"

namespace soap {

// "yyyy-mm-ddThh:nn:ss.zzz" followed by the local zone's offset in force at
// that time ("Z" when none).
std::string FormatXsDateTime(LocalDateTime local);
// The XML Schema dateTime form; a zone given in the text is turned into
// local time. Throws EXSDateTimeException "Invalid date string: <text>".
LocalDateTime ParseXsDateTime(std::string_view text);

class TXSDateTime {
public:
    TXSDateTime() = default;
    explicit TXSDateTime(TDateTime local) : local_(DecodeDateTime(local)) {}

    TDateTime AsDateTime() const { return EncodeDateTime(local_); }
    void AsDateTime(TDateTime local) { local_ = DecodeDateTime(local); }
    const DateTimeParts& Local() const { return local_; }

    // "yyyy-mm-ddThh:nn:ss.zzz" and the local zone's offset in force then.
    std::string NativeToXS() const;
    // Reads the XML Schema form; a zone given in the text is turned into local
    // time. Throws EXSDateTimeException on a malformed text.
    void XSToNative(std::string_view text);

private:
    DateTimeParts local_;
};

} // namespace soap
