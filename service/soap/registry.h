// The two registries: contracts by identifier (invocation registry) and
// record and array types by class and by XML type name (remotable type
// registry). Filled once at start-up, read afterwards.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/soap/remotable.h"

namespace soap {

class THTTPRIO;

// The run-time description of one contract, read by the writer and the proxy.
struct ParamInfo {
    std::string_view name;
    const ClassInfo& (*type)();
};
struct MethodInfo {
    std::string_view name;
    std::vector<ParamInfo> params;
    const ClassInfo& (*result)();
};
// Base of every contract: the typed interface a proxy hands out.
class IInvokable {
public:
    virtual ~IInvokable() = default;
};
struct InterfaceInfo {
    std::string_view name;
    std::string_view guid;
    std::vector<MethodInfo> methods;
    // Makes the typed interface over a proxy; it holds the proxy alive.
    std::shared_ptr<IInvokable> (*bind)(std::shared_ptr<THTTPRIO> rio);

    const MethodInfo* Method(std::string_view name) const;
};

struct RegisteredInterface {
    const InterfaceInfo* info = nullptr;
    std::string nameSpace;
    std::string wsdlEncoding;
    std::string documentation;
    std::string externalName;
    std::string soapAction;
};

class TInvokableClassRegistry {
public:
    void RegisterInterface(const InterfaceInfo& info, std::string nameSpace, std::string wsdlEncoding,
                           std::string documentation = {}, std::string externalName = {});
    void RegisterDefaultSOAPAction(std::string_view guid, std::string action);
    std::optional<RegisteredInterface> Find(std::string_view guid) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, RegisteredInterface, std::less<>> byGuid_;
};

struct XmlTypeName {
    std::string nameSpace;
    std::string name;
    friend bool operator==(const XmlTypeName&, const XmlTypeName&) = default;
    friend auto operator<=>(const XmlTypeName&, const XmlTypeName&) = default;
};

enum class TObjectMultiRefOption { ocDefault, ocMultiRef, ocNoMultiRef };

// A registered type: a record class or an array type, never both.
struct RegisteredType {
    const ClassInfo* cls = nullptr;
    const ArrayTypeInfo* array = nullptr;
    XmlTypeName xml;
    std::string externalName;
    bool scalar = false;
    TObjectMultiRefOption multiRef = TObjectMultiRefOption::ocDefault;
};

class TRemotableTypeRegistry {
public:
    void RegisterXSClass(const ClassInfo& cls, std::string nameSpace, std::string xmlName,
                         std::string externalName = {}, bool scalar = false,
                         TObjectMultiRefOption multiRef = TObjectMultiRefOption::ocDefault);
    void RegisterXSInfo(const ArrayTypeInfo& array, std::string nameSpace, std::string xmlName,
                        std::string externalName = {});

    std::optional<XmlTypeName> XmlTypeOf(const ClassInfo& cls) const;
    std::optional<XmlTypeName> XmlTypeOf(const ArrayTypeInfo& array) const;
    std::optional<RegisteredType> Find(std::string_view nameSpace, std::string_view xmlName) const;

private:
    void Add(RegisteredType entry);

    mutable std::mutex mutex_;
    std::vector<RegisteredType> entries_;
};

// The process's registries.
TInvokableClassRegistry& InvRegistry();
TRemotableTypeRegistry& RemClassRegistry();

} // namespace soap
