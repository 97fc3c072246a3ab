// An OpenSSL call that failed, told to people: the message given and the
// reason OpenSSL queued for it; the queue is left empty.
#pragma once

#include <string>

namespace standin {

[[noreturn]] void ThrowOpenSslFailure(std::string message);

} // namespace standin
