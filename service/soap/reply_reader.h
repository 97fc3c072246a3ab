// The reply reader: a reply body becomes the operation's result record, no
// record, or an error.
#pragma once

#include <memory>
#include <string_view>

#include "service/soap/remotable.h"

namespace soap {

// Returns null when the Body carries no result (no response element, or a
// response element without exactly one child).
std::unique_ptr<TRemotable> ReadReply(std::string_view body, const ClassInfo& expected);

} // namespace soap
