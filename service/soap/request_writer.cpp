#include "service/soap/request_writer.h"

#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <openssl/crypto.h>

#include <charconv>
#include <cstdio>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "service/soap/errors.h"
#include "service/soap/registry.h"
#include "service/soap/xs_number.h"

namespace soap {
namespace {

constexpr char kEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kSchemaNs[] = "http://www.w3.org/2001/XMLSchema";
constexpr char kInstanceNs[] = "http://www.w3.org/2001/XMLSchema-instance";
constexpr char kEncodingNs[] = "http://schemas.xmlsoap.org/soap/encoding/";

// The declaration carries the version only; libxml2 would add the encoding.
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\"?>";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// libxml2 reports a failed allocation as a null result.
template <class T>
T* Made(T* p)
{
    if (!p) throw std::bad_alloc();
    return p;
}

// The request holds the passwords: clear every text before the tree goes.
void WipeTexts(xmlNode* node)
{
    while (node) {
        if (node->type == XML_TEXT_NODE && node->content)
            OPENSSL_cleanse(node->content, static_cast<std::size_t>(xmlStrlen(node->content)));
        WipeTexts(node->children);
        node = node->next;
    }
}

struct DocDeleter {
    void operator()(xmlDoc* doc) const
    {
        WipeTexts(doc->children);
        xmlFreeDoc(doc);
    }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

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
    explicit Decimal(std::size_t n) { *std::to_chars(buf_, buf_ + sizeof buf_ - 1, n).ptr = '\0'; }
    const char* c_str() const { return buf_; }

private:
    char buf_[24];
};

// Where a text stops being something XML 1.0 can carry: malformed UTF-8, or
// a character outside the Char production (most C0 controls, surrogates,
// U+FFFE, U+FFFF).
struct BadText {
    std::size_t offset;
    char32_t character; // 0 with malformed UTF-8 (U+0000 itself is caught as a character)
    bool malformed;
};

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::optional<BadText> FindBadText(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b >= 0x20 && b < 0x80) { // the common case
            ++i;
            continue;
        }
        std::size_t len;
        char32_t c;
        char32_t least;
        if (b < 0x80) { len = 1; c = b; least = 0; }
        else if (b >= 0xC2 && b <= 0xDF) { len = 2; c = b & 0x1F; least = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { len = 3; c = b & 0x0F; least = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { len = 4; c = b & 0x07; least = 0x10000; }
        else return BadText{i, 0, true};
        if (n - i < len) return BadText{i, 0, true};
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return BadText{i, 0, true};
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return BadText{i, 0, true};
        if (!IsXmlChar(c)) return BadText{i, c, false};
        i += len;
    }
    return std::nullopt;
}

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

// One request: the document, the reference counter, the records already
// written and the types already looked up.
class Writer {
public:
    Writer();
    std::string Write(std::string_view operation, std::string_view nameSpace, const TRemotable* in0,
                      const TRemotable* in1);

private:
    // A registered type as this message writes it: the prefix of its
    // namespace, its name and "prefix:name".
    struct Type {
        xmlNs* ns;
        std::string name;
        std::string qualified;
    };

    xmlNode* AddElement(xmlNode* parent, xmlNs* ns, std::string_view name);
    void AddText(xmlNode* element, std::string_view text);
    void AddAttribute(xmlNode* element, xmlNs* ns, const char* name, const char* value);
    xmlNode* AddTyped(xmlNode* parent, std::string_view name, const char* type, std::string_view text);

    xmlNs* PrefixFor(const std::string& nameSpace);
    const Type& TypeOf(const ClassInfo& cls);
    const Type& ArrayElementTypeOf(const ArrayTypeInfo& array);
    Type MakeType(const XmlTypeName& xml);

    void WriteReference(xmlNode* place, const char* accessor, const TRemotable* record);
    std::size_t WriteRecord(const TRemotable& record);
    void WriteProperty(xmlNode* element, const TRemotable& record, const PropInfo& prop);

    DocPtr doc_;
    xmlNode* body_ = nullptr;
    xmlNs* xsi_ = nullptr;
    xmlNs* enc_ = nullptr;

    std::size_t nextId_ = 1;
    std::size_t prefixCount_ = 0;
    std::vector<std::pair<std::string, xmlNs*>> prefixes_;
    std::unordered_map<const TRemotable*, std::size_t> written_;
    std::deque<std::pair<const void*, Type>> types_; // a deque keeps references to entries valid
};

// No dictionary for the names: creating one per message costs more than
// copying each name.
Writer::Writer() : doc_(Made(xmlNewDoc(X("1.0"))))
{
    // Tells the serializer the output is UTF-8, so non-ASCII stays as it is.
    doc_->encoding = Made(xmlStrdup(X("UTF-8")));
}

std::string Writer::Write(std::string_view operation, std::string_view nameSpace, const TRemotable* in0,
                          const TRemotable* in1)
{
    xmlNode* envelope = Made(xmlNewDocNode(doc_.get(), nullptr, X("Envelope"), nullptr));
    xmlDocSetRootElement(doc_.get(), envelope);
    xmlNs* env = Made(xmlNewNs(envelope, X(kEnvelopeNs), X("SOAP-ENV")));
    Made(xmlNewNs(envelope, X(kSchemaNs), X("xsd")));
    xsi_ = Made(xmlNewNs(envelope, X(kInstanceNs), X("xsi")));
    enc_ = Made(xmlNewNs(envelope, X(kEncodingNs), X("SOAP-ENC")));
    xmlSetNs(envelope, env);

    body_ = AddElement(envelope, env, "Body");
    xmlNs* service = PrefixFor(std::string(nameSpace));
    xmlNode* call = AddElement(body_, service, operation);
    AddAttribute(body_, env, "encodingStyle", kEncodingNs);

    WriteReference(call, "in0", in0);
    WriteReference(call, "in1", in1);

    OutputPtr out(Made(xmlAllocOutputBuffer(nullptr)));
    xmlOutputBufferWrite(out.get(), static_cast<int>(kXmlDeclaration.size()), kXmlDeclaration.data());
    xmlNodeDumpOutput(out.get(), doc_.get(), envelope, 0, 0, "UTF-8");
    xmlOutputBufferFlush(out.get());
    if (out->error) throw std::bad_alloc(); // a memory buffer fails only for want of memory
    return std::string(reinterpret_cast<const char*>(xmlOutputBufferGetContent(out.get())),
                       xmlOutputBufferGetSize(out.get()));
}

xmlNode* Writer::AddElement(xmlNode* parent, xmlNs* ns, std::string_view name)
{
    // The node takes the copy of the name (the view need not end in a NUL).
    // Not xmlNewChild: it would give a node without namespace its parent's.
    xmlChar* ownName = Made(xmlStrndup(X(name.data()), static_cast<int>(name.size())));
    return xmlAddChild(parent, Made(xmlNewDocNodeEatName(doc_.get(), ns, ownName, nullptr)));
}

void Writer::AddText(xmlNode* element, std::string_view text)
{
    // Raw text: libxml2 escapes it when it writes the document.
    xmlAddChild(element, Made(xmlNewDocTextLen(doc_.get(), X(text.data()), static_cast<int>(text.size()))));
}

void Writer::AddAttribute(xmlNode* element, xmlNs* ns, const char* name, const char* value)
{
    Made(xmlNewNsProp(element, ns, X(name), X(value)));
}

// A property element with its xsi:type; no text node for empty content, so
// that it becomes an empty-element tag.
xmlNode* Writer::AddTyped(xmlNode* parent, std::string_view name, const char* type, std::string_view text)
{
    xmlNode* node = AddElement(parent, nullptr, name);
    AddAttribute(node, xsi_, "type", type);
    if (!text.empty()) AddText(node, text);
    return node;
}

// The first namespace that needs a prefix gets NS1, the next NS2; all are
// declared on the Body, so every record element sees them.
xmlNs* Writer::PrefixFor(const std::string& nameSpace)
{
    for (const auto& [uri, ns] : prefixes_)
        if (uri == nameSpace) return ns;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "NS%zu", ++prefixCount_);
    xmlNs* ns = Made(xmlNewNs(body_, X(nameSpace.c_str()), X(prefix)));
    prefixes_.emplace_back(nameSpace, ns);
    return ns;
}

Writer::Type Writer::MakeType(const XmlTypeName& xml)
{
    xmlNs* ns = PrefixFor(xml.nameSpace);
    std::string qualified = reinterpret_cast<const char*>(ns->prefix);
    qualified += ':';
    qualified += xml.name;
    return Type{ns, xml.name, std::move(qualified)};
}

const Writer::Type& Writer::TypeOf(const ClassInfo& cls)
{
    for (const auto& [key, type] : types_)
        if (key == &cls) return type;
    const auto xml = RemClassRegistry().XmlTypeOf(cls);
    if (!xml) throw ESOAPDomConvertError("Class " + std::string(cls.name) + " is not registered as a SOAP type");
    return types_.emplace_back(&cls, MakeType(*xml)).second;
}

const Writer::Type& Writer::ArrayElementTypeOf(const ArrayTypeInfo& array)
{
    for (const auto& [key, type] : types_)
        if (key == &array) return type;
    if (!RemClassRegistry().XmlTypeOf(array))
        throw ESOAPDomConvertError("Array type " + std::string(array.name) + " is not registered as a SOAP type");
    Type element = TypeOf(array.element());
    return types_.emplace_back(&array, std::move(element)).second;
}

void Writer::WriteReference(xmlNode* place, const char* accessor, const TRemotable* record)
{
    if (!record) {
        AddAttribute(AddElement(place, nullptr, accessor), xsi_, "nil", "true");
        return;
    }
    std::size_t id;
    if (const auto seen = written_.find(record); seen != written_.end()) id = seen->second;
    else id = WriteRecord(*record);

    // Added only now, so that the accessor follows the record it refers to.
    char href[24] = "#";
    *std::to_chars(href + 1, href + sizeof href - 1, id).ptr = '\0';
    AddAttribute(AddElement(place, nullptr, accessor), nullptr, "href", href);
}

std::size_t Writer::WriteRecord(const TRemotable& record)
{
    const ClassInfo& cls = record.Class();
    const Type& type = TypeOf(cls);
    const std::size_t id = nextId_++;
    written_.emplace(&record, id);

    xmlNode* element = AddElement(body_, type.ns, type.name);
    AddAttribute(element, nullptr, "id", Decimal(id).c_str());
    AddAttribute(element, xsi_, "type", type.qualified.c_str());
    for (const PropInfo& prop : cls.properties) WriteProperty(element, record, prop);
    return id;
}

void Writer::WriteProperty(xmlNode* element, const TRemotable& record, const PropInfo& prop)
{
    const std::string_view name = prop.name;
    switch (prop.kind) {
    case PropKind::String: {
        const std::string& text = prop.String(record);
        if (const auto bad = FindBadText(text)) ThrowBadText(record.Class(), prop, *bad);
        AddTyped(element, name, "xsd:string", text);
        break;
    }
    case PropKind::Double:
        AddTyped(element, name, "xsd:double", FloatToXS(prop.Double(record)));
        break;
    case PropKind::Integer:
        AddTyped(element, name, "xsd:int", IntToXS(prop.Integer(record)));
        break;
    case PropKind::DateTime:
        if (const TXSDateTime* value = prop.DateTime(record)) {
            ++nextId_; // a date-time value takes a number, though it shows no id
            AddTyped(element, name, "xsd:dateTime", value->NativeToXS());
        } else {
            AddAttribute(AddElement(element, nullptr, name), xsi_, "nil", "true");
        }
        break;
    case PropKind::Array: {
        const RemotableArrayBase& array = prop.Array(record);
        const Type& elementType = ArrayElementTypeOf(*prop.arrayType);
        const std::size_t count = array.Length();
        const std::string arrayType = elementType.qualified + '[' + Decimal(count).c_str() + ']';
        xmlNode* node = AddTyped(element, name, "SOAP-ENC:Array", {});
        AddAttribute(node, enc_, "arrayType", arrayType.c_str());
        for (std::size_t i = 0; i < count; ++i) WriteReference(node, "item", array.At(i));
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
