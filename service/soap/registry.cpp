/*
 * Holds two process-wide tables: interfaces keyed by guid, and the XML names of record and array
 * types. Registration fills them, and lookups return copies made under the lock, so a caller can
 * keep a result while others register. The entries hold plain pointers to the info objects, which
 * must therefore outlive the registries. An interface has to be registered before its default SOAP
 * action.
 */
#include "service/soap/registry.h"

#include <algorithm>

namespace soap {

const MethodInfo* InterfaceInfo::Method(std::string_view methodName) const
{
    for (const MethodInfo& m : methods)
        if (m.name == methodName) return &m;
    // The pointer leads into the methods container and is valid only while that stays unchanged.
    return nullptr;
}

void TInvokableClassRegistry::RegisterInterface(const InterfaceInfo& info, std::string nameSpace,
                                                std::string wsdlEncoding, std::string documentation,
                                                std::string externalName)
{
    std::lock_guard lock(mutex_);
    // Creates the entry or updates an existing one; a repeated registration leaves a SOAP action
    // set earlier in place.
    RegisteredInterface& entry = byGuid_[std::string(info.guid)];
    entry.info = &info;
    entry.nameSpace = std::move(nameSpace);
    entry.wsdlEncoding = std::move(wsdlEncoding);
    entry.documentation = std::move(documentation);
    entry.externalName = std::move(externalName);
}

void TInvokableClassRegistry::RegisterDefaultSOAPAction(std::string_view guid, std::string action)
{
    std::lock_guard lock(mutex_);
    // An unknown guid is ignored without an error, so the action is lost if it comes before the
    // interface.
    if (auto it = byGuid_.find(guid); it != byGuid_.end()) it->second.soapAction = std::move(action);
}

std::optional<RegisteredInterface> TInvokableClassRegistry::Find(std::string_view guid) const
{
    std::lock_guard lock(mutex_);
    if (auto it = byGuid_.find(guid); it != byGuid_.end()) return it->second;
    return std::nullopt;
}

void TRemotableTypeRegistry::Add(RegisteredType entry)
{
    std::lock_guard lock(mutex_);
    // Registering the same type again replaces its entry: a second
    // registration pass changes nothing.
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const RegisteredType& e) {
        // An entry has either a class or an array, the other being null. Without the null tests,
        // two array entries would match on their null classes and overwrite each other.
        return (entry.cls && e.cls == entry.cls) || (entry.array && e.array == entry.array);
    });
    if (same != entries_.end()) *same = std::move(entry);
    else entries_.push_back(std::move(entry));
}

void TRemotableTypeRegistry::RegisterXSClass(const ClassInfo& cls, std::string nameSpace, std::string xmlName,
                                             std::string externalName, bool scalar,
                                             TObjectMultiRefOption multiRef)
{
    Add({&cls, nullptr, {std::move(nameSpace), std::move(xmlName)}, std::move(externalName), scalar, multiRef});
}

void TRemotableTypeRegistry::RegisterXSInfo(const ArrayTypeInfo& array, std::string nameSpace, std::string xmlName,
                                            std::string externalName)
{
    Add({nullptr, &array, {std::move(nameSpace), std::move(xmlName)}, std::move(externalName), false,
         TObjectMultiRefOption::ocDefault});
}

std::optional<XmlTypeName> TRemotableTypeRegistry::XmlTypeOf(const ClassInfo& cls) const
{
    std::lock_guard lock(mutex_);
    // Compares addresses, so a derived class is not found under its base's entry.
    for (const RegisteredType& e : entries_)
        if (e.cls == &cls) return e.xml;
    return std::nullopt;
}

std::optional<XmlTypeName> TRemotableTypeRegistry::XmlTypeOf(const ArrayTypeInfo& array) const
{
    std::lock_guard lock(mutex_);
    for (const RegisteredType& e : entries_)
        if (e.array == &array) return e.xml;
    return std::nullopt;
}

std::optional<RegisteredType> TRemotableTypeRegistry::Find(std::string_view nameSpace, std::string_view xmlName) const
{
    std::lock_guard lock(mutex_);
    // Entries are searched in registration order; if two types share a namespace and name, the
    // first one wins.
    for (const RegisteredType& e : entries_)
        if (e.xml.nameSpace == nameSpace && e.xml.name == xmlName) return e;
    return std::nullopt;
}

TInvokableClassRegistry& InvRegistry()
{
    // Created on first use, so registrations run from static initialisers in other source files
    // find it ready. The language makes this initialisation thread-safe.
    static TInvokableClassRegistry registry;
    return registry;
}

TRemotableTypeRegistry& RemClassRegistry()
{
    static TRemotableTypeRegistry registry;
    return registry;
}

} // namespace soap
