#include "core/settings/credentials.h"

#include "core/secrets/wipe.h"

namespace quintaro {

Credentials::~Credentials()
{
    Wipe(pharmacyPassword);
    Wipe(sellerPassword);
}

} // namespace quintaro
