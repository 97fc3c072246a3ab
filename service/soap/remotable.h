// TRemotable: the base of every record the SOAP layer writes and reads, with
// the property list each record class exposes in declared order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "service/soap/xs_date_time.h"

namespace soap {

class TRemotable;
struct ClassInfo;

enum class PropKind { String, Double, Integer, DateTime, Array };

// The type-erased side of an array property: what the writer and reader need.
class RemotableArrayBase {
public:
    virtual ~RemotableArrayBase() = default;
    virtual std::size_t Length() const = 0;
    virtual const TRemotable* At(std::size_t i) const = 0;
    // Takes ownership; the element must be of the array's element class.
    virtual void Append(std::unique_ptr<TRemotable> element) = 0;
};

// Describes an array type: its own name and the class of its elements.
struct ArrayTypeInfo {
    std::string_view name;
    const ClassInfo& (*element)();
};

struct PropInfo {
    std::string_view name;
    PropKind kind;
    const ArrayTypeInfo* arrayType; // for PropKind::Array only
    void* (*field)(TRemotable&);
    // A password: the request's recorded copy shows its text masked, and
    // the record wipes it when it goes.
    bool secret = false;

    std::string& String(TRemotable& r) const { return *static_cast<std::string*>(field(r)); }
    double& Double(TRemotable& r) const { return *static_cast<double*>(field(r)); }
    std::int32_t& Integer(TRemotable& r) const { return *static_cast<std::int32_t*>(field(r)); }
    std::unique_ptr<TXSDateTime>& DateTime(TRemotable& r) const
    {
        return *static_cast<std::unique_ptr<TXSDateTime>*>(field(r));
    }
    RemotableArrayBase& Array(TRemotable& r) const { return *static_cast<RemotableArrayBase*>(field(r)); }

    const std::string& String(const TRemotable& r) const { return String(const_cast<TRemotable&>(r)); }
    double Double(const TRemotable& r) const { return Double(const_cast<TRemotable&>(r)); }
    std::int32_t Integer(const TRemotable& r) const { return Integer(const_cast<TRemotable&>(r)); }
    const TXSDateTime* DateTime(const TRemotable& r) const { return DateTime(const_cast<TRemotable&>(r)).get(); }
    const RemotableArrayBase& Array(const TRemotable& r) const { return Array(const_cast<TRemotable&>(r)); }
};

struct ClassInfo {
    ClassInfo(std::string_view name, const ClassInfo* base, std::vector<PropInfo> own,
              std::unique_ptr<TRemotable> (*create)());

    std::string_view name;
    const ClassInfo* base;
    std::vector<PropInfo> properties; // inherited first, then the class's own
    std::unique_ptr<TRemotable> (*create)();

    bool InheritsFrom(const ClassInfo& other) const;
};

class TRemotable {
public:
    TRemotable() = default;
    TRemotable(const TRemotable&) = delete;
    TRemotable& operator=(const TRemotable&) = delete;
    virtual ~TRemotable() = default;
    virtual const ClassInfo& Class() const = 0;
};

// An array property: a growable sequence of owned references to T.
template <class T>
class RemotableArray final : public RemotableArrayBase {
public:
    RemotableArray() = default;
    RemotableArray(const RemotableArray&) = delete;
    RemotableArray& operator=(const RemotableArray&) = delete;
    ~RemotableArray() override { Clear(); }

    std::size_t Length() const override { return items_.size(); }
    const TRemotable* At(std::size_t i) const override { return items_[i].get(); }
    void Append(std::unique_ptr<TRemotable> element) override
    {
        if (element && &element->Class() != &T::StaticClass() && !element->Class().InheritsFrom(T::StaticClass()))
            throw std::invalid_argument("array element of the wrong class");
        items_.emplace_back(static_cast<T*>(element.release()));
    }

    T* operator[](std::size_t i) const { return items_[i].get(); }
    void Add(std::unique_ptr<T> element) { items_.push_back(std::move(element)); }
    // May hold null slots: an absent element is written as nil and skipped when freed.
    void SetLength(std::size_t n) { items_.resize(n); }
    void Set(std::size_t i, std::unique_ptr<T> element) { items_[i] = std::move(element); }

    // Frees the elements in index order, each slot emptied before its element goes.
    void Clear()
    {
        for (auto& slot : items_) {
            std::unique_ptr<T> element = std::move(slot);
            element.reset();
        }
        items_.clear();
    }

private:
    std::vector<std::unique_ptr<T>> items_;
};

namespace detail {

template <class M>
struct MemberTraits;
template <class C, class F>
struct MemberTraits<F C::*> {
    using Class = C;
    using Field = F;
};

template <class F>
struct ArrayElement;
template <class T>
struct ArrayElement<RemotableArray<T>> {
    using Type = T;
};

} // namespace detail

// One property entry, from the private field that holds it. The array type's
// description is the array field type's `Info`.
template <auto Member, const ArrayTypeInfo* ArrayType = nullptr>
PropInfo Prop(std::string_view name)
{
    using Traits = detail::MemberTraits<decltype(Member)>;
    using F = typename Traits::Field;
    PropKind kind;
    if constexpr (std::is_same_v<F, std::string>) kind = PropKind::String;
    else if constexpr (std::is_same_v<F, double>) kind = PropKind::Double;
    else if constexpr (std::is_same_v<F, std::int32_t>) kind = PropKind::Integer;
    else if constexpr (std::is_same_v<F, std::unique_ptr<TXSDateTime>>) kind = PropKind::DateTime;
    else {
        static_assert(std::is_base_of_v<RemotableArrayBase, F>, "unsupported property type");
        static_assert(ArrayType != nullptr, "an array property names its array type");
        kind = PropKind::Array;
    }
    return PropInfo{name, kind, ArrayType,
                    [](TRemotable& r) -> void* { return &(static_cast<typename Traits::Class&>(r).*Member); }};
}

// A string property that holds a secret.
template <auto Member>
PropInfo SecretProp(std::string_view name)
{
    PropInfo prop = Prop<Member>(name);
    static_assert(std::is_same_v<typename detail::MemberTraits<decltype(Member)>::Field, std::string>,
                  "only a text can be a secret");
    prop.secret = true;
    return prop;
}

// Overwrites the text of every secret property of the record.
void WipeSecrets(TRemotable& record);

template <class T>
std::unique_ptr<TRemotable> Create()
{
    return std::make_unique<T>();
}

} // namespace soap

// Declares a record class's description; the table itself is defined once,
// in the class's source file, with SOAP_PROPERTY entries.
#define SOAP_REMOTABLE_CLASS()                                  \
public:                                                         \
    static const ::soap::ClassInfo& StaticClass();              \
    const ::soap::ClassInfo& Class() const override { return StaticClass(); }

// A property: the private field F<name> and its read and write accessors.
#define SOAP_FIELD(Type, Name)                                   \
public:                                                         \
    const Type& Name() const { return F##Name; }                \
    Type& Name() { return F##Name; }                            \
    void Name(Type value) { F##Name = std::move(value); }       \
                                                                \
private:                                                        \
    Type F##Name{};

// An array property: no setter, the record fills the array it owns in place.
#define SOAP_ARRAY_FIELD(Type, Name)                             \
public:                                                         \
    const Type& Name() const { return F##Name; }                \
    Type& Name() { return F##Name; }                            \
                                                                \
private:                                                        \
    Type F##Name;

// An entry of a class's property table, named after its field.
#define SOAP_PROPERTY(Class, Name) ::soap::Prop<&Class::F##Name>(#Name)
#define SOAP_SECRET_PROPERTY(Class, Name) ::soap::SecretProp<&Class::F##Name>(#Name)
#define SOAP_ARRAY_PROPERTY(Class, Name, ArrayInfo) ::soap::Prop<&Class::F##Name, &ArrayInfo>(#Name)
