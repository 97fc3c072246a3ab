#include "service/soap/request_writer.h"

#include <libxml/xmlIO.h>
#include <openssl/crypto.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "service/soap/errors.h"
#include "service/soap/registry.h"
#include "service/soap/xml_text.h"
#include "service/soap/xs_number.h"

// The message is streamed in two passes rather than built as a libxml2 tree:
// a plan numbers the records in the order they are written, checks every
// type and text and collects the namespaces; the second pass then writes the
// envelope front to back. The markup is the writer's own; every text goes
// through libxml2's content escaper, the one its serialiser uses for text
// nodes, so the bytes are those the tree would give.

namespace soap {
namespace {

constexpr std::string_view kEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";

// The declaration carries the version only; the four fixed prefixes are
// declared on the Envelope.
constexpr std::string_view kEnvelopeStart =
    "<?xml version=\"1.0\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    "<SOAP-ENV:Body";
constexpr std::string_view kEnvelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// The request holds the passwords: clear the buffer before it goes.
struct OutputDeleter {
    void operator()(xmlOutputBuffer* out) const
    {
        if (const xmlChar* content = xmlOutputBufferGetContent(out))
            OPENSSL_cleanse(const_cast<xmlChar*>(content), xmlOutputBufferGetSize(out));
        xmlOutputBufferClose(out);
    }
};
using OutputPtr = std::unique_ptr<xmlOutputBuffer, OutputDeleter>;

// Decimal text of an id or a count, without allocating.
class Decimal {
public:
    explicit Decimal(std::size_t n) : end_(std::to_chars(buf_, buf_ + sizeof buf_, n).ptr) {}
    std::string_view view() const { return {buf_, static_cast<std::size_t>(end_ - buf_)}; }

private:
    char buf_[24];
    char* end_;
};

[[noreturn]] void ThrowBadText(const ClassInfo& cls, const PropInfo& prop, const BadText& bad)
{
    // The value itself stays out of the message: it may be a password.
    std::string message = "Property '" + std::string(prop.name) + "' of " + std::string(cls.name);
    const std::string byte = "(byte " + std::to_string(bad.offset + 1) + ")";
    if (bad.malformed) {
        message += " is not valid UTF-8 " + byte;
    } else {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad.character));
        message += " holds the character " + std::string(code) + " " + byte + ", which XML 1.0 cannot carry";
    }
    throw ESOAPDomConvertError(message);
}

// One request. Its small tables live in an arena on the stack, so that a
// message of a few records costs no allocation for them.
class Writer {
public:
    Writer();
    std::string Write(std::string_view operation, std::string_view nameSpace, const TRemotable* in0,
                      const TRemotable* in1);

private:
    // A registered type as this message writes it: the number of its
    // namespace's prefix and its XML type name.
    struct Type {
        const void* key; // the ClassInfo or the ArrayTypeInfo it was looked up for
        std::size_t prefix;
        std::pmr::string name;
    };

    // Pass 1, in the order a tree writer would meet them.
    std::size_t PrefixFor(std::string_view nameSpace);
    const Type& TypeOf(const ClassInfo& cls);
    const Type& ArrayElementTypeOf(const ArrayTypeInfo& array);
    const Type& Remember(const void* key, const XmlTypeName& xml);
    void PlanReference(const TRemotable* record);
    void PlanRecord(const TRemotable& record);

    // Pass 2. Markup goes out as it stands: element and type names and
    // namespaces come from the registrations, not from outside, and libxml2's
    // serialiser does not escape them either.
    void Emit(std::string_view markup) { markup_.append(markup); }
    void EmitQualified(const Type& type);
    void EmitText(const std::string& text);
    void EmitReference(std::string_view accessor, const TRemotable* record);
    void EmitRecord(const TRemotable& record, std::size_t id);
    void EmitProperty(const TRemotable& record, const PropInfo& prop);
    void Flush();

    std::array<std::byte, 4096> arena_;
    std::pmr::monotonic_buffer_resource memory_{arena_.data(), arena_.size()};

    std::size_t nextId_ = 1;
    std::pmr::vector<std::pmr::string> namespaces_{&memory_};       // prefix NSn is entry n-1
    std::pmr::vector<Type> types_{&memory_};                        // few: a linear search beats hashing
    std::pmr::vector<std::pair<const TRemotable*, std::size_t>> order_{&memory_}; // Body order, with ids
    std::pmr::unordered_map<const TRemotable*, std::size_t> ids_{&memory_};

    OutputPtr out_;
    std::pmr::string markup_{&memory_}; // markup waiting to go out before the next text
};

Writer::Writer()
{
    // Its first 4 KiB hold a message of a few records, so it seldom grows
    // (growing would leave a copy of the passwords in a freed block).
    out_.reset(xmlAllocOutputBuffer(nullptr));
    if (!out_) throw std::bad_alloc();
    markup_.reserve(1024);
}

std::string Writer::Write(std::string_view operation, std::string_view nameSpace, const TRemotable* in0,
                          const TRemotable* in1)
{
    const Decimal operationPrefix(PrefixFor(nameSpace)); // always NS1: nothing is declared before it
    PlanReference(in0);
    PlanReference(in1);

    Emit(kEnvelopeStart);
    for (std::size_t i = 0; i < namespaces_.size(); ++i) {
        Emit(" xmlns:NS");
        Emit(Decimal(i + 1).view());
        Emit("=\"");
        Emit(namespaces_[i]);
        Emit("\"");
    }
    Emit(" SOAP-ENV:encodingStyle=\"");
    Emit(kEncodingNs);
    Emit("\"><NS");
    Emit(operationPrefix.view());
    Emit(":");
    Emit(operation);
    Emit(">");
    EmitReference("in0", in0);
    EmitReference("in1", in1);
    Emit("</NS");
    Emit(operationPrefix.view());
    Emit(":");
    Emit(operation);
    Emit(">");
    for (const auto& [record, id] : order_) EmitRecord(*record, id);
    Emit(kEnvelopeEnd);
    Flush();

    if (out_->error) throw std::bad_alloc(); // a memory buffer fails only for want of memory
    return std::string(reinterpret_cast<const char*>(xmlOutputBufferGetContent(out_.get())),
                       xmlOutputBufferGetSize(out_.get()));
}

// The first namespace that needs a prefix gets NS1, the next NS2; all are
// declared on the Body, so every record element sees them.
std::size_t Writer::PrefixFor(std::string_view nameSpace)
{
    for (std::size_t i = 0; i < namespaces_.size(); ++i)
        if (namespaces_[i] == nameSpace) return i + 1;
    namespaces_.emplace_back(nameSpace);
    return namespaces_.size();
}

const Writer::Type& Writer::Remember(const void* key, const XmlTypeName& xml)
{
    const std::size_t prefix = PrefixFor(xml.nameSpace);
    return types_.emplace_back(Type{key, prefix, std::pmr::string(xml.name, &memory_)});
}

const Writer::Type& Writer::TypeOf(const ClassInfo& cls)
{
    for (const Type& type : types_)
        if (type.key == &cls) return type;
    const auto xml = RemClassRegistry().XmlTypeOf(cls);
    if (!xml) throw ESOAPDomConvertError("Class " + std::string(cls.name) + " is not registered as a SOAP type");
    return Remember(&cls, *xml);
}

// An array is written with its element type; its own registration is only
// checked.
const Writer::Type& Writer::ArrayElementTypeOf(const ArrayTypeInfo& array)
{
    for (const Type& type : types_)
        if (type.key == &array) return type;
    if (!RemClassRegistry().XmlTypeOf(array))
        throw ESOAPDomConvertError("Array type " + std::string(array.name) + " is not registered as a SOAP type");
    const Type& element = TypeOf(array.element());
    const std::size_t prefix = element.prefix; // the reference may not survive the next insertion
    return types_.emplace_back(Type{&array, prefix, std::pmr::string(element.name, &memory_)});
}

void Writer::PlanReference(const TRemotable* record)
{
    if (record && !ids_.contains(record)) PlanRecord(*record);
}

// A record takes the counter's next number and its place in the Body; the
// records in its arrays follow it. A present date-time value takes a number
// too, though it shows none.
void Writer::PlanRecord(const TRemotable& record)
{
    const ClassInfo& cls = record.Class();
    TypeOf(cls);
    const std::size_t id = nextId_++;
    ids_.emplace(&record, id);
    order_.emplace_back(&record, id);
    for (const PropInfo& prop : cls.properties) {
        switch (prop.kind) {
        case PropKind::String:
            if (const auto bad = FindBadText(prop.String(record))) ThrowBadText(cls, prop, *bad);
            break;
        case PropKind::DateTime:
            if (prop.DateTime(record)) ++nextId_;
            break;
        case PropKind::Array: {
            ArrayElementTypeOf(*prop.arrayType);
            const RemotableArrayBase& array = prop.Array(record);
            for (std::size_t i = 0; i < array.Length(); ++i) PlanReference(array.At(i));
            break;
        }
        case PropKind::Double:
        case PropKind::Integer:
            break;
        }
    }
}

void Writer::EmitQualified(const Type& type)
{
    Emit("NS");
    Emit(Decimal(type.prefix).view());
    Emit(":");
    Emit(type.name);
}

// Raw text to libxml2, which escapes it as its serialiser does text nodes.
void Writer::EmitText(const std::string& text)
{
    Flush();
    xmlOutputBufferWriteEscape(out_.get(), X(text.c_str()), nullptr);
}

void Writer::Flush()
{
    if (markup_.empty()) return;
    xmlOutputBufferWrite(out_.get(), static_cast<int>(markup_.size()), markup_.data());
    markup_.clear();
}

// A parameter accessor or an array item: an empty element pointing at its
// record, or nil.
void Writer::EmitReference(std::string_view accessor, const TRemotable* record)
{
    Emit("<");
    Emit(accessor);
    if (!record) {
        Emit(" xsi:nil=\"true\"/>");
        return;
    }
    Emit(" href=\"#");
    Emit(Decimal(ids_.at(record)).view());
    Emit("\"/>");
}

void Writer::EmitRecord(const TRemotable& record, std::size_t id)
{
    const ClassInfo& cls = record.Class();
    const Type& type = TypeOf(cls);
    Emit("<");
    EmitQualified(type);
    Emit(" id=\"");
    Emit(Decimal(id).view());
    Emit("\" xsi:type=\"");
    EmitQualified(type);
    if (cls.properties.empty()) {
        Emit("\"/>");
        return;
    }
    Emit("\">");
    for (const PropInfo& prop : cls.properties) EmitProperty(record, prop);
    Emit("</");
    EmitQualified(type);
    Emit(">");
}

// A property element, unprefixed, with its xsi:type (or xsi:nil); an element
// without content is an empty-element tag.
void Writer::EmitProperty(const TRemotable& record, const PropInfo& prop)
{
    const auto open = [&](std::string_view type) {
        Emit("<");
        Emit(prop.name);
        Emit(" xsi:type=\"");
        Emit(type);
    };
    const auto close = [&] {
        Emit("</");
        Emit(prop.name);
        Emit(">");
    };

    switch (prop.kind) {
    case PropKind::String: {
        const std::string& text = prop.String(record);
        open("xsd:string");
        if (text.empty()) {
            Emit("\"/>");
            break;
        }
        Emit("\">");
        EmitText(text);
        close();
        break;
    }
    case PropKind::Double:
        open("xsd:double");
        Emit("\">");
        Emit(FloatToXS(prop.Double(record)));
        close();
        break;
    case PropKind::Integer:
        open("xsd:int");
        Emit("\">");
        Emit(IntToXS(prop.Integer(record)));
        close();
        break;
    case PropKind::DateTime:
        if (const TXSDateTime* value = prop.DateTime(record)) {
            open("xsd:dateTime");
            Emit("\">");
            Emit(value->NativeToXS());
            close();
        } else {
            Emit("<");
            Emit(prop.name);
            Emit(" xsi:nil=\"true\"/>");
        }
        break;
    case PropKind::Array: {
        const RemotableArrayBase& array = prop.Array(record);
        const std::size_t count = array.Length();
        open("SOAP-ENC:Array\" SOAP-ENC:arrayType=\"");
        EmitQualified(ArrayElementTypeOf(*prop.arrayType));
        Emit("[");
        Emit(Decimal(count).view());
        Emit("]");
        if (count == 0) {
            Emit("\"/>");
            break;
        }
        Emit("\">");
        for (std::size_t i = 0; i < count; ++i) EmitReference("item", array.At(i));
        close();
        break;
    }
    }
}

} // namespace

std::string WriteRequest(std::string_view operation, std::string_view nameSpace, const TRemotable* in0,
                         const TRemotable* in1)
{
    return Writer().Write(operation, nameSpace, in0, in1);
}

} // namespace soap
