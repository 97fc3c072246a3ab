/*
 * Puts the oldest error in OpenSSL's queue into the exception text and drops the rest, so later
 * failures report their own reasons.
 */
#include "standin/openssl_failure.h"

#include <openssl/err.h>

#include <stdexcept>

namespace standin {

void ThrowOpenSslFailure(std::string message)
{
    if (const unsigned long code = ERR_get_error()) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        message += std::string(" (") + reason + ")";
    }
    ERR_clear_error();
    throw std::runtime_error(message);
}

} // namespace standin
