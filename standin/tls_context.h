// The server side's TLS settings: the versions asked for and the
// certificate served.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include "base/tls_versions.h"
#include "standin/certificates.h"

namespace standin {

// Throws std::runtime_error (a message for people) when no version asked
// for can be spoken or the certificate does not load.
boost::asio::ssl::context ServerTlsContext(tls::VersionSet versions, const ServingCertificate& certificate);

} // namespace standin
