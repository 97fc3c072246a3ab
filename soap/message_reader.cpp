#include "soap/message_reader.h"

#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <array>
#include <forward_list>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "base/ascii_text.h"
#include "soap/errors.h"
#include "soap/xml_document.h"
#include "soap/xs_date_time.h"
#include "soap/xs_number.h"

namespace soap {
namespace {

using text::EqualsIgnoringCase;

constexpr std::string_view kSoap11EnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kSoap12EnvelopeNs = "http://www.w3.org/2003/05/soap-envelope";

// What a record costs the reading budget besides its elements and text.
constexpr std::size_t kRecordCost = 64;

std::string_view View(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string_view(); }
std::string_view LocalName(const xmlNode* node) { return View(node->name); }
std::string_view NamespaceOf(const xmlNode* node) { return node->ns ? View(node->ns->href) : std::string_view(); }

const xmlNode* FirstElementChild(const xmlNode* node)
{
    for (const xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) return child;
    return nullptr;
}

const xmlNode* NextElementSibling(const xmlNode* node)
{
    for (const xmlNode* sibling = node->next; sibling; sibling = sibling->next)
        if (sibling->type == XML_ELEMENT_NODE) return sibling;
    return nullptr;
}

// One of the XML Schema instance namespaces (2001, and the drafts older
// stacks still send).
bool IsXsiNamespace(std::string_view ns)
{
    return ns == "http://www.w3.org/2001/XMLSchema-instance" || ns == "http://www.w3.org/1999/XMLSchema-instance" ||
           ns == "http://www.w3.org/2000/10/XMLSchema-instance";
}

// "1" or "true", letter case ignored: how SOAP spells a set flag.
bool IsTrueFlag(std::string_view value) { return value == "1" || EqualsIgnoringCase(value, "true"); }

// The whole XML text of an element, tags included, in UTF-8 as libxml2
// writes it (without an encoder, so accented text stays as it is).
std::string OuterXml(const xmlDoc* doc, const xmlNode* element)
{
    struct OutputClose {
        void operator()(xmlOutputBuffer* out) const { xmlOutputBufferClose(out); }
    };
    std::unique_ptr<xmlOutputBuffer, OutputClose> out(xmlAllocOutputBuffer(nullptr));
    if (!out) throw std::bad_alloc();
    xmlNodeDumpOutput(out.get(), const_cast<xmlDoc*>(doc), const_cast<xmlNode*>(element), 0, 0, "UTF-8");
    return std::string(reinterpret_cast<const char*>(xmlOutputBufferGetContent(out.get())),
                       xmlOutputBufferGetSize(out.get()));
}

// The attributes records are read by: href and id (unqualified), xsi:nil
// (and NULL), xsi:type (for the strict reading of a request), a header's
// mustUnderstand. xml:id goes in as well, since
// libxml2 checks it while building the tree and that check may report the
// first error of a document that is not well-formed.
bool ReadByRecords(std::string_view localName, bool qualified)
{
    return !qualified || localName == "nil" || localName == "NULL" || localName == "type" ||
           localName == "mustUnderstand" || localName == "id";
}

} // namespace

// What a parsed message holds of its elements' attributes: those records
// are read by, or all of them (for a Fault, whose XML text is its message).
enum class Attributes { ForRecords, All };

// The parsed message: the tree, its ids, and what reading it may cost.
class ParsedMessage {
public:
    explicit ParsedMessage(std::string_view body, Attributes attributes = Attributes::ForRecords)
        : doc_(attributes == Attributes::All ? ParseXml(body)
                                             : ParseXml(body, BlankText::KeepAside, ReadByRecords))
    {
        root_ = xmlDocGetRootElement(doc_.get());
        IndexIds();
        // Reading every element once costs about nodes + text bytes (blank
        // text kept aside counting as the node it would be), plus a record
        // for each element that may be one; this leaves room for a few
        // repeats of the whole message and for ordinary sharing.
        budget_ = 4 * (nodeCount_ + body.size()) + kRecordCost * elementCount_ + (std::size_t{1} << 20);
    }

    const xmlNode* Root() const { return root_; }
    const xmlDoc* Doc() const { return doc_.get(); }

    void CheckEnvelope() const
    {
        const std::string_view ns = NamespaceOf(root_);
        if (LocalName(root_) == "Envelope" && (ns == kSoap11EnvelopeNs || ns == kSoap12EnvelopeNs)) return;
        throw SoapConvertError("DocumentElement " + std::string(kSoap11EnvelopeNs) + ":Envelope expected, " +
                               std::string(ns) + ":" + std::string(LocalName(root_)) + " found");
    }

    // An attribute without a namespace; null when absent.
    const xmlAttr* UnqualifiedAttr(const xmlNode* node, std::string_view name) const
    {
        for (const xmlAttr* attr = node->properties; attr; attr = attr->next)
            if (!attr->ns && View(attr->name) == name) return attr;
        return nullptr;
    }

    // An attribute's value, its references resolved. Stable while the
    // document lives.
    std::string_view Value(const xmlAttr* attr) const
    {
        const xmlNode* text = attr->children;
        if (!text) return {};
        if (!text->next && text->type == XML_TEXT_NODE) return View(text->content);
        xmlChar* joined = xmlNodeListGetString(doc_.get(), text, 1);
        std::string value(View(joined));
        xmlFree(joined);
        return joinedValues_.emplace_front(std::move(value));
    }

    bool IsNil(const xmlNode* element) const
    {
        for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
            if (!attr->ns || !IsXsiNamespace(View(attr->ns->href))) continue;
            const std::string_view name = View(attr->name);
            if ((name == "nil" || name == "NULL") && IsTrueFlag(Value(attr))) return true;
        }
        return false;
    }

    // The element an href="#id" refers to; the element itself when it has
    // none, and null when it refers to no element.
    const xmlNode* Referred(const xmlNode* element) const
    {
        const xmlAttr* href = UnqualifiedAttr(element, "href");
        if (!href) return element;
        const std::string_view ref = Value(href);
        if (ref.empty() || ref.front() != '#') return element;
        const std::string_view id = ref.substr(1);
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), id,
                                         [](const auto& entry, std::string_view key) { return entry.first < key; });
        return it != ids_.end() && it->first == id ? it->second : nullptr;
    }

    // As Referred, but the element itself when it refers to no element.
    const xmlNode* Resolve(const xmlNode* element) const
    {
        const xmlNode* const target = Referred(element);
        return target ? target : element;
    }

    // The namespace and local name of the element's xsi:type; an empty
    // local name when it has none.
    std::pair<std::string_view, std::string_view> TypeOf(const xmlNode* element) const
    {
        for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
            if (!attr->ns || !IsXsiNamespace(View(attr->ns->href)) || View(attr->name) != "type") continue;
            const std::string_view qname = text::Trim(Value(attr), text::IsXmlSpace);
            const std::size_t colon = qname.find(':');
            const std::string prefix(colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon));
            const xmlNs* ns = xmlSearchNs(doc_.get(), const_cast<xmlNode*>(element),
                                          prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
            return {ns ? View(ns->href) : std::string_view(),
                    colon == std::string_view::npos ? qname : qname.substr(colon + 1)};
        }
        return {};
    }

    void Charge(std::size_t units)
    {
        if (units > budget_)
            throw SoapConvertError("Invalid SOAP response: repeated references make the reply too large to read",
                                   MessageProblem::TooCostly);
        budget_ -= units;
    }

    // The text of an element: its text and CDATA descendants, in document
    // order, charged to the budget.
    std::string_view TextOf(const xmlNode* node, std::string& scratch)
    {
        const xmlNode* first = node->children;
        if (!first) return {};
        if (!first->next && (first->type == XML_TEXT_NODE || first->type == XML_CDATA_SECTION_NODE)) {
            const std::string_view text = View(first->content);
            Charge(text.size());
            return text;
        }
        scratch.clear();
        std::size_t visited = 0;
        const xmlNode* cur = first;
        for (;;) {
            ++visited;
            if (const xmlChar* blank = BlankBefore(cur)) {
                ++visited;
                scratch += View(blank);
            }
            if (cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) scratch += View(cur->content);
            if (cur->type == XML_ELEMENT_NODE && cur->children) {
                cur = cur->children;
                continue;
            }
            while (cur != node && !cur->next) cur = cur->parent;
            if (cur == node) break;
            cur = cur->next;
        }
        Charge(visited + scratch.size());
        return scratch;
    }

private:
    // Every element with an "id" (without prefix), sorted by value; the
    // first in document order wins a tie.
    void IndexIds()
    {
        const xmlNode* cur = root_;
        while (cur) {
            ++nodeCount_;
            if (cur->type == XML_ELEMENT_NODE) {
                ++elementCount_;
                if (BlankBefore(cur)) ++nodeCount_;
                if (const xmlAttr* id = UnqualifiedAttr(cur, "id")) {
                    if (ids_.empty()) ids_.reserve(16);
                    ids_.emplace_back(Value(id), cur);
                }
                if (cur->children) {
                    cur = cur->children;
                    continue;
                }
            }
            while (cur != root_ && !cur->next) cur = cur->parent;
            cur = cur == root_ ? nullptr : cur->next;
        }
        std::stable_sort(ids_.begin(), ids_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    XmlDocPtr doc_;
    const xmlNode* root_ = nullptr;
    std::size_t nodeCount_ = 0;
    std::size_t elementCount_ = 0;
    std::vector<std::pair<std::string_view, const xmlNode*>> ids_;
    mutable std::forward_list<std::string> joinedValues_; // empty costs nothing
    std::size_t budget_ = 0;
};

namespace {

using Document = ParsedMessage;

// What a value's xsi:type says it is, as far as the strict reading tells
// kinds apart; Unchecked for no xsi:type or a type it leaves alone.
enum class ValueKind { Unchecked, Text, Number, Boolean, DateTime };

bool IsSchemaNamespace(std::string_view ns)
{
    return ns == "http://www.w3.org/2001/XMLSchema" || ns == "http://www.w3.org/1999/XMLSchema" ||
           ns == "http://www.w3.org/2000/10/XMLSchema" || ns == "http://schemas.xmlsoap.org/soap/encoding/";
}

ValueKind KindNamed(std::pair<std::string_view, std::string_view> type)
{
    const auto [ns, name] = type;
    // An unprefixed name with no default namespace: the stack takes it as a schema type.
    if (!ns.empty() && !IsSchemaNamespace(ns)) return ValueKind::Unchecked;
    if (name == "string" || name == "normalizedString" || name == "token") return ValueKind::Text;
    if (name == "double" || name == "float" || name == "decimal" || name == "int" || name == "integer" ||
        name == "long" || name == "short" || name == "byte")
        return ValueKind::Number;
    if (name == "boolean") return ValueKind::Boolean;
    if (name == "dateTime") return ValueKind::DateTime;
    return ValueKind::Unchecked;
}

ValueKind KindOf(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text: return ValueKind::Text;
    case FieldKind::Double:
    case FieldKind::Int: return ValueKind::Number;
    case FieldKind::DateTime: return ValueKind::DateTime;
    case FieldKind::Array: break;
    }
    return ValueKind::Unchecked;
}

// A date-time text with its own zone: "Z" or an offset after the time.
bool HasZone(std::string_view text)
{
    const std::string_view trimmed = text::Trim(text, text::IsXmlSpace);
    const std::size_t time = trimmed.find('T');
    return time != std::string_view::npos && trimmed.find_first_of("Z+-", time) != std::string_view::npos;
}

const FieldTable* FieldNamed(const RecordTable& table, std::string_view name)
{
    for (const FieldTable& field : table.fields)
        if (field.name == name) return &field;
    return nullptr;
}

[[noreturn]] void Refuse(RefusedRequest::Reason reason, std::string_view record, std::string_view element,
                         std::string_view found = {})
{
    using Reason = RefusedRequest::Reason;
    std::string message;
    switch (reason) {
    case Reason::UnknownElement: message = "no field of " + std::string(record) + " is named"; break;
    case Reason::WrongValueType: message = "the xsi:type " + std::string(found) + " does not fit"; break;
    case Reason::WrongRecordType: message = "a " + std::string(found) + " where " + std::string(record) + " goes:"; break;
    case Reason::ElementInValue: message = "an element inside the value of"; break;
    case Reason::EmptyNumber: message = "no number in"; break;
    case Reason::BadNumber: message = "a text that is no number in"; break;
    case Reason::BadDateTime: message = "no date-time in"; break;
    }
    throw RefusedRequest("Invalid SOAP request: " + message + " " + std::string(element),
                         {reason, std::string(record), std::string(element), std::string(found)});
}

// Reads records out of a document through their tables.
//
// A record element referred to from two places is read for each: a record
// owns every record it holds. Because references can repeat at every level,
// a message could multiply its records far beyond its size; every element,
// text byte and record read is charged to the document's budget. A record
// element reached again while it is still being read (an href cycle), and
// records nested deeper than kMaxRecordDepth, are refused.
class RecordReader {
public:
    // strict: the request reading the service's stack would do; null for
    // the lenient one.
    explicit RecordReader(Document& document, const RequestReading* strict = nullptr)
        : document_(document), strict_(strict)
    {
    }

    // An href to no id was met (strict reading): the record read is nil.
    bool MetDanglingReference() const { return dangling_; }

    // False when the element (after its href) is nil.
    bool Read(const xmlNode* element, const RecordTable& table, void* record, int depth = 1)
    {
        if (depth > kMaxRecordDepth)
            throw SoapConvertError("Invalid SOAP response: records nested more than " +
                                   std::to_string(kMaxRecordDepth) + " levels deep",
                                   MessageProblem::TooDeep);
        const xmlNode* const target = strict_ ? document_.Referred(element) : document_.Resolve(element);
        if (!target) {
            dangling_ = true;
            return false;
        }
        if (document_.IsNil(target)) return false;
        if (strict_) CheckRecordType(target, table, depth, LocalName(element));
        const auto reading = std::span(reading_.data(), static_cast<std::size_t>(readingCount_));
        if (std::find(reading.begin(), reading.end(), target) != reading.end()) {
            const xmlAttr* id = document_.UnqualifiedAttr(target, "id");
            throw SoapConvertError("Invalid SOAP response: the record with id '" +
                                   std::string(id ? document_.Value(id) : std::string_view()) +
                                   "' contains itself",
                                   MessageProblem::ReferenceCycle);
        }
        document_.Charge(kRecordCost);
        // depth never exceeds kMaxRecordDepth here, so the stack has room.
        reading_[static_cast<std::size_t>(readingCount_++)] = target;
        struct Done {
            int& count;
            ~Done() { --count; }
        } done{readingCount_};
        ReadFields(target, table, record, depth);
        return true;
    }

private:
    // An xsi:type naming another of the records: the stack reads the
    // element as that record, so a parameter gets the wrong class and an
    // array entry fails at the first element that record lacks.
    void CheckRecordType(const xmlNode* target, const RecordTable& table, int depth, std::string_view element)
    {
        const std::string_view named = document_.TypeOf(target).second;
        if (named.empty() || named == table.name) return;
        const auto other = std::find_if(strict_->records.begin(), strict_->records.end(),
                                        [named](const RecordTable* known) { return known->name == named; });
        if (other == strict_->records.end()) return;
        if (depth > 1) {
            for (const xmlNode* child = FirstElementChild(target); child; child = NextElementSibling(child))
                if (!FieldNamed(**other, LocalName(child)))
                    Refuse(RefusedRequest::Reason::UnknownElement, named, LocalName(child));
        }
        Refuse(RefusedRequest::Reason::WrongRecordType, table.name, element, named);
    }

    // What the strict reading refuses of a value before reading it.
    void CheckValue(const FieldTable& field, const xmlNode* value)
    {
        const ValueKind named = KindNamed(document_.TypeOf(value));
        if (field.kind == FieldKind::Array) {
            if (named != ValueKind::Unchecked && FirstElementChild(value))
                Refuse(RefusedRequest::Reason::ElementInValue, {}, field.name);
            return;
        }
        if (FirstElementChild(value)) Refuse(RefusedRequest::Reason::ElementInValue, {}, field.name);
        if (named != ValueKind::Unchecked && named != KindOf(field.kind))
            Refuse(RefusedRequest::Reason::WrongValueType, {}, field.name, document_.TypeOf(value).second);
    }

    // A number as the strict reading takes it.
    template <class Number>
    Number StrictNumber(const FieldTable& field, std::string_view text, Number (*convert)(std::string_view))
    {
        const std::string_view trimmed = text::Trim(text, text::IsXmlSpace);
        if (trimmed.empty()) Refuse(RefusedRequest::Reason::EmptyNumber, {}, field.name);
        try {
            return convert(trimmed);
        } catch (const ConvertError&) {
            Refuse(RefusedRequest::Reason::BadNumber, {}, field.name);
        }
    }

    void ReadFields(const xmlNode* element, const RecordTable& table, void* record, int depth)
    {
        // The child each field takes: the first with its exact local name.
        constexpr std::size_t kInline = 32;
        std::array<const xmlNode*, kInline> inlineTaken{};
        std::vector<const xmlNode*> heapTaken;
        std::span<const xmlNode*> taken(inlineTaken.data(), std::min(table.fields.size(), kInline));
        if (table.fields.size() > kInline) {
            heapTaken.assign(table.fields.size(), nullptr);
            taken = heapTaken;
        }

        // Children mostly come in the table's order, so the search for a
        // name starts after the field the last one took (names are unique).
        const std::size_t fieldCount = table.fields.size();
        std::size_t next = 0;
        std::size_t visited = 0;
        for (const xmlNode* child = element->children; child; child = child->next) {
            ++visited;
            if (child->type != XML_ELEMENT_NODE) continue;
            if (BlankBefore(child)) ++visited;
            const std::string_view name = LocalName(child);
            bool named = false;
            for (std::size_t n = 0, i = next; n < fieldCount; ++n, i = i + 1 == fieldCount ? 0 : i + 1) {
                if (table.fields[i].name == name) {
                    // The stack keeps the last of repeated elements.
                    if (!taken[i] || strict_) taken[i] = child;
                    next = i + 1 == fieldCount ? 0 : i + 1;
                    named = true;
                    break;
                }
            }
            if (!named && strict_) Refuse(RefusedRequest::Reason::UnknownElement, table.name, name);
        }
        document_.Charge(visited);

        for (std::size_t i = 0; i < table.fields.size(); ++i)
            if (taken[i]) ReadField(table, table.fields[i], taken[i], record, depth);
    }

    void ReadField(const RecordTable& table, const FieldTable& field, const xmlNode* child, void* record, int depth)
    {
        const xmlNode* const value = strict_ ? document_.Referred(child) : document_.Resolve(child);
        if (!value) {
            dangling_ = true;
            return;
        }
        const bool nil = document_.IsNil(value);
        if (strict_ && !nil) CheckValue(field, value);

        if (field.kind == FieldKind::Array) {
            if (nil) return;
            void* array = field.address(record);
            const RecordTable& element = field.array->element();
            for (const xmlNode* entry = FirstElementChild(value); entry; entry = NextElementSibling(entry)) {
                if (!Read(entry, element, field.array->append(array), depth + 1)) field.array->nilLast(array);
            }
            return;
        }

        const std::string_view text = nil ? std::string_view() : document_.TextOf(value, scratch_);
        try {
            if (strict_) ReadStrictValue(field, text, nil, record);
            else ReadValue(field, text, nil, record);
        } catch (ValueError& e) {
            e.NameField(table.name, field.name, text);
            throw;
        }
    }

    static void ReadValue(const FieldTable& field, std::string_view text, bool nil, void* record)
    {
        switch (field.kind) {
        case FieldKind::Text:
            field.Of<std::string>(record).assign(text);
            break;
        case FieldKind::Double:
            field.Of<double>(record) = nil ? 0.0 : XSToFloat(text);
            break;
        case FieldKind::Int:
            field.Of<std::int32_t>(record) = nil ? 0 : XSToInt(text);
            break;
        case FieldKind::DateTime:
            if (!nil) field.Of<std::optional<LocalDateTime>>(record) = ParseXsDateTime(text);
            break;
        case FieldKind::Array:
            break;
        }
    }

    void ReadStrictValue(const FieldTable& field, std::string_view text, bool nil, void* record)
    {
        switch (field.kind) {
        case FieldKind::Text:
            field.Of<std::string>(record).assign(text);
            break;
        case FieldKind::Double:
            field.Of<double>(record) = nil ? 0.0 : StrictNumber(field, text, &XSToFloat);
            break;
        case FieldKind::Int:
            field.Of<std::int32_t>(record) = nil ? 0 : StrictNumber(field, text, &XSToInt);
            break;
        case FieldKind::DateTime:
            if (nil) break;
            try {
                // Without an offset the stack reads UTC.
                field.Of<std::optional<LocalDateTime>>(record) =
                    HasZone(text) ? ParseXsDateTime(text) : ParseXsDateTime(std::string(text) + "Z");
            } catch (const XsDateTimeError&) {
                Refuse(RefusedRequest::Reason::BadDateTime, {}, field.name);
            }
            break;
        case FieldKind::Array:
            break;
        }
    }

    Document& document_;
    const RequestReading* strict_;
    bool dangling_ = false;
    std::string scratch_;
    // The record elements being read, outermost first: one met again is a cycle.
    std::array<const xmlNode*, kMaxRecordDepth> reading_{};
    int readingCount_ = 0;
};

// No header is understood here, so any entry that must be is an error.
void CheckHeader(const Document& document, const xmlNode* header)
{
    for (const xmlNode* entry = FirstElementChild(header); entry; entry = NextElementSibling(entry)) {
        for (const xmlAttr* attr = entry->properties; attr; attr = attr->next) {
            if (View(attr->name) == "mustUnderstand" && IsTrueFlag(document.Value(attr)))
                throw ServiceFault("Soap header " + std::string(LocalName(entry)) +
                                              " with attribute 'mustUnderstand' set to true was not handled",
                                          "MustUnderstand");
        }
    }
}

std::string TextOf(const xmlNode* node)
{
    xmlChar* content = xmlNodeGetContent(node);
    std::string text(View(content));
    xmlFree(content);
    return text;
}

// faultcode, faultstring and detail are found by local name,
// letter case ignored; when one occurs twice the later counts. The message is
// the fault string, or when that is missing or empty the XML text of detail,
// or when there is no detail either the XML text of the whole Fault.
ServiceFault ReadFault(const Document& document, const xmlNode* fault)
{
    const xmlNode* code = nullptr;
    const xmlNode* message = nullptr;
    const xmlNode* detail = nullptr;
    for (const xmlNode* child = FirstElementChild(fault); child; child = NextElementSibling(child)) {
        const std::string_view name = LocalName(child);
        if (EqualsIgnoringCase(name, "faultcode")) code = child;
        else if (EqualsIgnoringCase(name, "faultstring")) message = child;
        else if (EqualsIgnoringCase(name, "detail")) detail = child;
    }
    std::string text = message ? TextOf(message) : std::string();
    if (text.empty()) text = OuterXml(document.Doc(), detail ? detail : fault);
    return ServiceFault(text, code ? TextOf(code) : std::string());
}

// The envelope's Header (checked) and Body; a second of either is refused.
const xmlNode* CheckedBody(const Document& document)
{
    const xmlNode* const envelope = document.Root();
    document.CheckEnvelope();
    if (!envelope->children) throw SoapConvertError("Invalid SOAP response");
    bool haveHeader = false;
    const xmlNode* body = nullptr;
    for (const xmlNode* child = FirstElementChild(envelope); child; child = NextElementSibling(child)) {
        const std::string_view name = LocalName(child);
        if (name == "Header") {
            if (haveHeader) throw SoapConvertError("Invalid SOAP response");
            haveHeader = true;
            CheckHeader(document, child);
        } else if (name == "Body") {
            if (body) throw SoapConvertError("Invalid SOAP response");
            body = child;
        }
    }
    return body;
}

// The Fault of a message whose Body begins with one, read from a tree with
// every attribute, as its XML text may become the message.
ServiceFault FaultOf(std::string_view body)
{
    const Document document(body, Attributes::All);
    const xmlNode* const bodyElement = CheckedBody(document);
    return ReadFault(document, FirstElementChild(bodyElement));
}

} // namespace

bool ReadReply(std::string_view body, const RecordTable& table, void* record)
{
    Document document(body);
    const xmlNode* const bodyElement = CheckedBody(document);
    if (!bodyElement) return false;
    const xmlNode* const response = FirstElementChild(bodyElement);
    if (!response) return false;
    if (LocalName(response) == "Fault") throw FaultOf(body);
    const xmlNode* const accessor = FirstElementChild(response);
    if (!accessor || NextElementSibling(accessor)) return false;
    return RecordReader(document).Read(accessor, table, record);
}

std::string FaultMessageIn(std::string_view body)
{
    try {
        const Document document(body, Attributes::All);
        document.CheckEnvelope();
        for (const xmlNode* child = FirstElementChild(document.Root()); child; child = NextElementSibling(child)) {
            if (LocalName(child) != "Body") continue;
            const xmlNode* const fault = FirstElementChild(child);
            if (fault && LocalName(fault) == "Fault") return ReadFault(document, fault).what();
        }
    } catch (const Exception&) {
        // No SOAP message: no fault to tell.
    }
    return {};
}

ReceivedRequest::ReceivedRequest(std::string_view body, RequestReading reading)
    : document_(std::make_unique<ParsedMessage>(body)), reading_(reading)
{
    const xmlNode* const bodyElement = CheckedBody(*document_);
    operation_ = bodyElement ? FirstElementChild(bodyElement) : nullptr;
    if (!operation_)
        throw SoapConvertError("Invalid SOAP request: the Body holds no operation", MessageProblem::NoOperation);
}

ReceivedRequest::~ReceivedRequest() = default;

std::string_view ReceivedRequest::Operation() const { return LocalName(operation_); }

std::string_view ReceivedRequest::OperationNamespace() const { return NamespaceOf(operation_); }

bool ReceivedRequest::Read(std::string_view accessor, const RecordTable& table, void* record) const
{
    for (const xmlNode* child = FirstElementChild(operation_); child; child = NextElementSibling(child))
        if (LocalName(child) == accessor) return RecordReader(*document_).Read(child, table, record);
    return false;
}

std::size_t ReceivedRequest::AccessorCount() const
{
    std::size_t count = 0;
    for (const xmlNode* child = FirstElementChild(operation_); child; child = NextElementSibling(child)) ++count;
    return count;
}

bool ReceivedRequest::ReadParameter(std::span<const std::string_view> names, std::size_t index,
                                    const RecordTable& table, void* record) const
{
    if (reading_.strictness == Strictness::Lenient) return Read(names[index], table, record);
    const xmlNode* accessor = nullptr;
    std::size_t position = 0;
    for (const xmlNode* child = FirstElementChild(operation_); child; child = NextElementSibling(child), ++position) {
        const std::string_view name = LocalName(child);
        if (name == names[index]) {
            accessor = child;
            break;
        }
        if (position == index && std::find(names.begin(), names.end(), name) == names.end()) accessor = child;
    }
    if (!accessor) return false;
    RecordReader reader(*document_, &reading_);
    const bool read = reader.Read(accessor, table, record);
    return read && !reader.MetDanglingReference();
}

} // namespace soap
