// The tables that drive the codec: a record's XML type name and its fields in
// wire order, each with its kind and where it lives in the struct. A record
// type declares its struct and its table from one field list with
// SOAP_RECORD; the codec reads and writes any struct through its table.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace soap {

// A date and time as records carry it: local wall-clock time to the
// millisecond; the zone is applied only where the text is written or read.
using LocalDateTime = std::chrono::local_time<std::chrono::milliseconds>;

enum class FieldKind { Text, Double, Int, DateTime, Array };

struct RecordTable;

// What the codec needs of an array field's vector, without its element type.
struct ArrayAccess {
    const RecordTable& (*element)();
    std::size_t (*size)(const void* array);
    const void* (*at)(const void* array, std::size_t i); // null: a nil entry
    void* (*append)(void* array);                        // a new default entry
    void (*nilLast)(void* array);                        // the last entry made nil
};

struct FieldTable {
    std::string_view name;
    FieldKind kind;
    // A password: written to the recorded copy of a request as "********".
    bool secret;
    void* (*address)(void* record);
    const ArrayAccess* array; // Array only

    template <class T>
    T& Of(void* record) const { return *static_cast<T*>(address(record)); }
    template <class T>
    const T& Of(const void* record) const { return *static_cast<const T*>(address(const_cast<void*>(record))); }
};

struct RecordTable {
    std::string_view name;
    std::span<const FieldTable> fields;
};

namespace detail {

template <class M>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
    using Record = C;
    using Field = F;
};

template <class F>
struct ArrayEntry {
    static constexpr bool isArray = false;
};
template <class T>
struct ArrayEntry<std::vector<std::optional<T>>> {
    static constexpr bool isArray = true;
    using Type = T;
    using Vector = std::vector<std::optional<T>>;

    static constexpr ArrayAccess access{
        &T::Table,
        [](const void* a) { return static_cast<const Vector*>(a)->size(); },
        [](const void* a, std::size_t i) -> const void* {
            const auto& entry = (*static_cast<const Vector*>(a))[i];
            return entry ? &*entry : nullptr;
        },
        [](void* a) -> void* { return &*static_cast<Vector*>(a)->emplace_back(std::in_place); },
        [](void* a) { static_cast<Vector*>(a)->back().reset(); },
    };
};

template <class F>
constexpr FieldKind KindOf()
{
    if constexpr (std::is_same_v<F, std::string>) return FieldKind::Text;
    else if constexpr (std::is_same_v<F, double>) return FieldKind::Double;
    else if constexpr (std::is_same_v<F, std::int32_t>) return FieldKind::Int;
    else if constexpr (std::is_same_v<F, std::optional<LocalDateTime>>) return FieldKind::DateTime;
    else {
        static_assert(ArrayEntry<F>::isArray, "a field is a string, double, int32, optional date-time or array");
        return FieldKind::Array;
    }
}

template <auto Member>
constexpr FieldTable Field(std::string_view name, bool secret)
{
    using Traits = MemberOf<decltype(Member)>;
    using F = typename Traits::Field;
    constexpr FieldKind kind = KindOf<F>();
    const ArrayAccess* array = nullptr;
    if constexpr (kind == FieldKind::Array) array = &ArrayEntry<F>::access;
    return {name, kind, secret,
            [](void* r) -> void* { return &(static_cast<typename Traits::Record*>(r)->*Member); }, array};
}

} // namespace detail

// Overwrites the text of every secret field of the record.
void WipeSecrets(const RecordTable& table, void* record);

} // namespace soap

// A record's list names each field once, in wire order, as
// FIELD(type, name) or, for a password, SECRET(type, name). From it come the
// struct's members and the codec's table.
#define SOAP_RECORD_MEMBER(Type, Name) Type Name{};
#define SOAP_RECORD_FIELD(Type, Name) ::soap::detail::Field<&Self::Name>(#Name, false),
#define SOAP_RECORD_SECRET(Type, Name) ::soap::detail::Field<&Self::Name>(#Name, true),
#define SOAP_RECORD_MOVE(Type, Name) Name = std::move(other.Name);

// The struct: plain members named as on the wire, and its table.
#define SOAP_RECORD(Name, LIST)                                                                   \
    struct Name {                                                                                 \
        LIST(SOAP_RECORD_MEMBER, SOAP_RECORD_MEMBER)                                              \
        static const ::soap::RecordTable& Table();                                                \
        /* The passwords go with the record. */                                                   \
        ~Name() { ::soap::WipeSecrets(Table(), this); }                                           \
        Name() = default;                                                                         \
        Name(const Name&) = default;                                                              \
        Name& operator=(const Name&) = default;                                                   \
        /* A moved short text leaves its characters in the source's own buffer, */                \
        /* which the wipe clears (it covers the capacity). */                                     \
        Name(Name&& other) noexcept                                                               \
        {                                                                                         \
            LIST(SOAP_RECORD_MOVE, SOAP_RECORD_MOVE)                                              \
            ::soap::WipeSecrets(Table(), &other);                                                 \
        }                                                                                         \
        Name& operator=(Name&& other) noexcept                                                    \
        {                                                                                         \
            if (this == &other) return *this;                                                     \
            ::soap::WipeSecrets(Table(), this);                                                   \
            LIST(SOAP_RECORD_MOVE, SOAP_RECORD_MOVE)                                              \
            ::soap::WipeSecrets(Table(), &other);                                                 \
            return *this;                                                                         \
        }                                                                                         \
        friend bool operator==(const Name&, const Name&) = default;                               \
    };                                                                                            \
    inline const ::soap::RecordTable& Name::Table()                                               \
    {                                                                                             \
        using Self = Name;                                                                        \
        static constexpr ::soap::FieldTable fields[] = {LIST(SOAP_RECORD_FIELD, SOAP_RECORD_SECRET)}; \
        static constexpr ::soap::RecordTable table{#Name, fields};                                \
        return table;                                                                             \
    }
