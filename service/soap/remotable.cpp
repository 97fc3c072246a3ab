/*
 * Builds class descriptions whose property tables already include the inherited entries, so wiping
 * a record's secrets needs no walk up the base chain.
 */
#include "service/soap/remotable.h"

#include "base/wipe.h"

namespace soap {

ClassInfo::ClassInfo(std::string_view name_, const ClassInfo* base_, std::vector<PropInfo> own,
                     std::unique_ptr<TRemotable> (*create_)())
    : name(name_), base(base_), create(create_)
{
    // The table is copied now, so the base's description must be complete before a derived one is
    // built.
    if (base) properties = base->properties;
    properties.insert(properties.end(), own.begin(), own.end());
}

bool ClassInfo::InheritsFrom(const ClassInfo& other) const
{
    for (const ClassInfo* c = this; c; c = c->base)
        if (c == &other) return true;
    return false;
}

void WipeSecrets(TRemotable& record)
{
    for (const PropInfo& prop : record.Class().properties)
        if (prop.secret) text::Wipe(prop.String(record));
}

} // namespace soap
