#include "service/soap/record_reader.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "service/soap/errors.h"
#include "service/soap/registry.h"
#include "service/soap/reply_xml.h"
#include "service/soap/xs_number.h"

namespace soap {
namespace {

// What a record costs the budget besides its elements and text: its
// allocation and bookkeeping.
constexpr std::size_t kRecordCost = 64;

bool IsNil(const xmlNode* element)
{
    for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
        if (!attr->ns || !xml::IsXsiNamespace(xml::View(attr->ns->href))) continue;
        const std::string_view name = xml::View(attr->name);
        if ((name == "nil" || name == "NULL") && xml::IsTrueFlag(xml::AttrValue(attr))) return true;
    }
    return false;
}

// Marks an element as being read for as long as the guard lives; the mark
// lives in the node's application slot, which nothing else here uses.
class ReadingMark {
public:
    ReadingMark(xmlNode* element, void* mark) : element_(element) { element_->_private = mark; }
    ~ReadingMark() { element_->_private = nullptr; }
    ReadingMark(const ReadingMark&) = delete;
    ReadingMark& operator=(const ReadingMark&) = delete;

private:
    xmlNode* element_;
};

} // namespace

RecordReader::RecordReader(xmlDoc* doc, std::size_t bodySize) : doc_(doc)
{
    std::size_t nodes = 0;
    xmlNode* const root = xmlDocGetRootElement(doc);
    xmlNode* cur = root;
    while (cur) {
        ++nodes;
        if (cur->type == XML_ELEMENT_NODE) {
            if (const xmlAttr* id = xml::UnqualifiedAttr(cur, "id")) index_.emplace_back(xml::AttrValue(id), cur);
            if (cur->children) {
                cur = cur->children;
                continue;
            }
        }
        while (cur != root && !cur->next) cur = cur->parent;
        cur = cur == root ? nullptr : cur->next;
    }
    std::stable_sort(index_.begin(), index_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // Reading every element once costs about nodes + text bytes; this leaves
    // room for a few repeats of the whole reply and for ordinary sharing.
    budget_ = 4 * (nodes + bodySize) + (std::size_t{1} << 20);
}

void RecordReader::Charge(std::size_t units)
{
    if (units > budget_)
        throw ESOAPDomConvertError("Invalid SOAP response: repeated references make the reply too large to read");
    budget_ -= units;
}

xmlNode* RecordReader::Resolve(xmlNode* element) const
{
    const xmlAttr* href = xml::UnqualifiedAttr(element, "href");
    if (!href) return element;
    const std::string_view ref = xml::AttrValue(href);
    if (ref.empty() || ref.front() != '#') return element;
    const std::string_view id = ref.substr(1);
    const auto it = std::lower_bound(index_.begin(), index_.end(), id,
                                     [](const auto& entry, std::string_view key) { return entry.first < key; });
    return it != index_.end() && it->first == id ? it->second : element;
}

const ClassInfo& RecordReader::ChooseClass(const xmlNode* element, const ClassInfo& expected) const
{
    const xmlAttr* type = xml::XsiAttr(element, "type");
    if (!type) return expected;
    const std::string_view qname = xml::AttrValue(type);
    const std::size_t colon = qname.find(':');
    const std::string prefix(colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon));
    const std::string_view name = colon == std::string_view::npos ? qname : qname.substr(colon + 1);

    // The prefix may be declared on the element itself or on any ancestor.
    const xmlNs* ns = xmlSearchNs(doc_, const_cast<xmlNode*>(element),
                                  prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
    if (!ns) return expected;
    const auto registered = RemClassRegistry().Find(xml::View(ns->href), name);
    if (registered && registered->cls && registered->cls->InheritsFrom(expected)) return *registered->cls;
    return expected;
}

std::unique_ptr<TRemotable> RecordReader::Read(xmlNode* element, const ClassInfo& expected)
{
    return Read(element, expected, 1);
}

std::unique_ptr<TRemotable> RecordReader::Read(xmlNode* element, const ClassInfo& expected, int depth)
{
    if (depth > kMaxDepth)
        throw ESOAPDomConvertError("Invalid SOAP response: records nested more than " + std::to_string(kMaxDepth) +
                                   " levels deep");
    xmlNode* const target = Resolve(element);
    if (IsNil(target)) return nullptr;
    if (target->_private == this) {
        const xmlAttr* id = xml::UnqualifiedAttr(target, "id");
        throw ESOAPDomConvertError("Invalid SOAP response: the record with id '" +
                                   std::string(id ? xml::AttrValue(id) : std::string_view()) + "' contains itself");
    }

    const ClassInfo& cls = ChooseClass(target, expected);
    Charge(kRecordCost);
    std::unique_ptr<TRemotable> record = cls.create();
    const ReadingMark mark(target, this);
    ReadProperties(target, *record, depth);
    return record;
}

void RecordReader::ReadProperties(const xmlNode* element, TRemotable& record, int depth)
{
    const std::vector<PropInfo>& props = record.Class().properties;

    // The child each property takes: the first with its exact name.
    constexpr std::size_t kInline = 32;
    std::array<xmlNode*, kInline> inlineTaken{};
    std::vector<xmlNode*> heapTaken;
    std::span<xmlNode*> taken(inlineTaken.data(), std::min(props.size(), kInline));
    if (props.size() > kInline) {
        heapTaken.assign(props.size(), nullptr);
        taken = heapTaken;
    }

    std::size_t visited = 0;
    for (xmlNode* child = element->children; child; child = child->next) {
        ++visited;
        if (child->type != XML_ELEMENT_NODE) continue;
        const std::string_view name = xml::LocalName(child);
        for (std::size_t i = 0; i < props.size(); ++i) {
            if (props[i].name == name) {
                if (!taken[i]) taken[i] = child;
                break;
            }
        }
    }
    Charge(visited);

    for (std::size_t i = 0; i < props.size(); ++i)
        if (taken[i]) SetProperty(props[i], taken[i], record, depth);
}

void RecordReader::SetProperty(const PropInfo& prop, xmlNode* child, TRemotable& record, int depth)
{
    xmlNode* const value = Resolve(child);
    const bool nil = IsNil(value);

    if (prop.kind == PropKind::Array) {
        if (nil) return;
        RemotableArrayBase& array = prop.Array(record);
        const ClassInfo& elementClass = prop.arrayType->element();
        for (xmlNode* entry = xml::FirstElementChild(value); entry; entry = xml::NextElementSibling(entry))
            array.Append(Read(entry, elementClass, depth + 1));
        return;
    }

    std::size_t visited = 0;
    const std::string_view text = nil ? std::string_view() : xml::TextOf(value, scratch_, &visited);
    Charge(visited + text.size());
    switch (prop.kind) {
    case PropKind::String:
        prop.String(record).assign(text);
        break;
    case PropKind::Double:
        prop.Double(record) = nil ? 0.0 : XSToFloat(text);
        break;
    case PropKind::Integer:
        prop.Integer(record) = nil ? 0 : XSToInt(text);
        break;
    case PropKind::DateTime:
        if (!nil) {
            auto dateTime = std::make_unique<TXSDateTime>();
            dateTime->XSToNative(text);
            prop.DateTime(record) = std::move(dateTime);
        }
        break;
    case PropKind::Array:
        break;
    }
}

} // namespace soap
