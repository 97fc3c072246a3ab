/*
 * Clears the fields marked secret through their table addresses; nested records clear their own.
 */
#include "soap/record_table.h"

#include "base/wipe.h"

namespace soap {

void WipeSecrets(const RecordTable& table, void* record)
{
    for (const FieldTable& field : table.fields)
        if (field.secret) text::Wipe(field.Of<std::string>(record));
}

} // namespace soap
