#include "service/soap/remotable.h"

namespace soap {

ClassInfo::ClassInfo(std::string_view name_, const ClassInfo* base_, std::vector<PropInfo> own,
                     std::unique_ptr<TRemotable> (*create_)())
    : name(name_), base(base_), create(create_)
{
    if (base) properties = base->properties;
    properties.insert(properties.end(), own.begin(), own.end());
}

bool ClassInfo::InheritsFrom(const ClassInfo& other) const
{
    for (const ClassInfo* c = this; c; c = c->base)
        if (c == &other) return true;
    return false;
}

} // namespace soap
