/*
 * Shortens a service's reason for display, by bytes without splitting a UTF-8 character or by
 * whole lines, and marks the cut.
 */
#include "core/report/failure_report.h"

namespace quintaro {

std::string CutReason(std::string reason)
{
    if (reason.size() <= kServiceReasonLimit) return reason;
    // reason[cut] is the first byte dropped; while it continues a character, the cut moves back.
    std::size_t cut = kServiceReasonLimit;
    while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80) --cut;
    reason.resize(cut);
    return reason + " [... cortado em " + std::to_string(cut) + " bytes]";
}

std::string FirstLinesOf(const std::string& reason, std::size_t lines)
{
    std::size_t end = 0;
    for (std::size_t n = 0; n < lines; ++n) {
        end = reason.find('\n', end);
        if (end == std::string::npos) return reason;
        ++end;
    }
    return reason.substr(0, end - 1) + "\n[...]";
}

} // namespace quintaro
