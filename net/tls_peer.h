// What an exchange's record keeps of the TLS session once the server has
// shown its certificate: the version and cipher it chose, and what its
// certificate names.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "base/exchange_record.h"

namespace net {

// Fills the TLS fields of record from the session and the server's own
// certificate. Throws std::bad_alloc.
void NoteTlsPeer(const SSL* ssl, const X509* certificate, base::ExchangeRecord& record);

} // namespace net
