/*
 * Asks each library for its own version and joins the answers, with "?" where libcurl gives none.
 */
#include "authorizer/client_versions.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

namespace authorizer {

std::string ClientLibraryVersions()
{
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    return "libcurl " + std::string(curl && curl->version ? curl->version : "?") + ", " + OpenSSL_version(OPENSSL_VERSION);
}

} // namespace authorizer
