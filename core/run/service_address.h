// The address a run's calls go to, as its reports name it.
#pragma once

#include <string>

namespace quintaro {

// The address given; when none is, the service's own on the homologation
// or the production host.
std::string RunAddress(const std::string& endpoint, bool production);

} // namespace quintaro
