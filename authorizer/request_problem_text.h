// What a fault tells a client of a request the service cannot read, in the
// service's own words, from the codec's typed facts: never a value or a
// byte of what was sent (a password may be anywhere in a request sent
// wrong), nor a library's wording.
#pragma once

#include <string>

#include "base/error.h"

namespace authorizer {

std::string RequestProblemText(const base::Error& error);

} // namespace authorizer
