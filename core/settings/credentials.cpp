/*
 * Wipes both passwords before the string members themselves are destroyed.
 */
#include "core/settings/credentials.h"

#include "core/secrets/wipe.h"

namespace quintaro {

Credentials::~Credentials()
{
    text::Wipe(pharmacyPassword);
    text::Wipe(sellerPassword);
}

} // namespace quintaro
