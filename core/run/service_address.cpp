/*
 * Passes the endpoint to the authorizer's lookup with the flag inverted: production=true arrives
 * as false.
 */
#include "core/run/service_address.h"

#include "authorizer/endpoints.h"

namespace quintaro {

std::string RunAddress(const std::string& endpoint, bool production)
{
    return authorizer::ServiceAddress(endpoint, !production);
}

} // namespace quintaro
