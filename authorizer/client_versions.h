// The libraries every call goes through, as a support report names them.
#pragma once

#include <string>

namespace authorizer {

// "libcurl 7.88.1, OpenSSL 3.0.15 3 Sep 2024": the versions loaded at run time.
std::string ClientLibraryVersions();

} // namespace authorizer
