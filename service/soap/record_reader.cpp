/*
 * Builds record objects from reply elements, recursing through array properties. Read resolves the
 * reference, rejects cycles, picks the class and creates the record; ReadProperties pairs children
 * with properties; SetProperty converts text or calls Read for each array entry. The budget, the
 * scratch buffer and the stack of elements being read are shared by all calls on one reader, so
 * the budget is used up across successive reads and a reader must not serve two threads at once.
 */
#include "service/soap/record_reader.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "service/soap/errors.h"
#include "service/soap/registry.h"
#include "service/soap/reply_xml.h"
#include "service/soap/xs_number.h"

namespace soap {
namespace {

using xml::Node;

// What a record costs the budget besides its elements and text: its
// allocation and bookkeeping.
constexpr std::size_t kRecordCost = 64;

// Only attributes in an XSI namespace count, and the flag must hold a true value; nil set to false
// is an ordinary element.
bool IsNil(const Node* element)
{
    for (const xml::Attribute& attr : element->attributes) {
        if (attr.nameSpace.empty() || !xml::IsXsiNamespace(attr.nameSpace)) continue;
        if ((attr.localName == "nil" || attr.localName == "NULL") && xml::IsTrueFlag(attr.value)) return true;
    }
    return false;
}

// Takes the record element off the reading stack, also when reading fails.
struct ReadingDone {
    // A reference, so the decrement reaches the reader's own counter when an exception unwinds the
    // stack.
    int& count;
    ~ReadingDone() { --count; }
};

} // namespace

RecordReader::RecordReader(const xml::ReplyTree& tree, std::size_t bodySize) : tree_(tree)
{
    // Reading every element once costs about nodes + text bytes; this leaves
    // room for a few repeats of the whole reply and for ordinary sharing.
    budget_ = 4 * (tree.NodeCount() + bodySize) + (std::size_t{1} << 20);
}

void RecordReader::Charge(std::size_t units)
{
    // Compared before subtracting because the budget is unsigned and would wrap round to a huge
    // value.
    if (units > budget_)
        throw ESOAPDomConvertError("Invalid SOAP response: repeated references make the reply too large to read");
    budget_ -= units;
}

// Follows one reference only. An href that is not a local #id, or whose id is unknown, leaves the
// element itself to be read.
const Node* RecordReader::Resolve(const Node* element) const
{
    const xml::Attribute* href = xml::UnqualifiedAttr(element, "href");
    if (!href) return element;
    const std::string_view ref = href->value;
    if (ref.empty() || ref.front() != '#') return element;
    const Node* target = tree_.ElementById(ref.substr(1));
    return target ? target : element;
}

const ClassInfo& RecordReader::ChooseClass(const Node* element, const ClassInfo& expected) const
{
    const xml::Attribute* type = xml::XsiAttr(element, "type");
    if (!type) return expected;
    const std::string_view qname = type->value;
    const std::size_t colon = qname.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
    const std::string_view name = colon == std::string_view::npos ? qname : qname.substr(colon + 1);

    // The prefix may be declared on the element itself or on any ancestor.
    const auto ns = xml::NamespaceOfPrefix(element, prefix);
    if (!ns) return expected;
    const auto registered = RemClassRegistry().Find(*ns, name);
    // The named class must derive from the expected one, because the caller relies on that type.
    // An unknown prefix, an unregistered name or an unrelated class falls back to the expected
    // class without an error.
    if (registered && registered->cls && registered->cls->InheritsFrom(expected)) return *registered->cls;
    return expected;
}

std::unique_ptr<TRemotable> RecordReader::Read(const Node* element, const ClassInfo& expected)
{
    return Read(element, expected, 1);
}

std::unique_ptr<TRemotable> RecordReader::Read(const Node* element, const ClassInfo& expected, int depth)
{
    // The outermost record has depth 1 and array entries one more than their owner, so depth 32 is
    // read and 33 is refused.
    if (depth > kMaxDepth)
        throw ESOAPDomConvertError("Invalid SOAP response: records nested more than " + std::to_string(kMaxDepth) +
                                   " levels deep");
    // Nil, the cycle check and the class are all judged on the target, since the referring element
    // may carry nothing but the href.
    const Node* const target = Resolve(element);
    if (IsNil(target)) return nullptr;
    // Only the first readingCount_ slots are current; later ones can hold pointers left from
    // finished records.
    const auto reading = std::span(reading_.data(), static_cast<std::size_t>(readingCount_));
    if (std::find(reading.begin(), reading.end(), target) != reading.end()) {
        const xml::Attribute* id = xml::UnqualifiedAttr(target, "id");
        throw ESOAPDomConvertError("Invalid SOAP response: the record with id '" +
                                   std::string(id ? id->value : std::string_view()) + "' contains itself");
    }

    const ClassInfo& cls = ChooseClass(target, expected);
    // Charged before the allocation, so an exhausted budget stops the record from being created.
    Charge(kRecordCost);
    std::unique_ptr<TRemotable> record = cls.create();
    // depth never exceeds kMaxDepth here, so the stack has room.
    reading_[static_cast<std::size_t>(readingCount_++)] = target;
    // Set up directly after the push, so every way out of ReadProperties pops exactly this
    // element.
    const ReadingDone done{readingCount_};
    ReadProperties(target, *record, depth);
    return record;
}

void RecordReader::ReadProperties(const Node* element, TRemotable& record, int depth)
{
    // Taken from the record's actual class, so a derived class chosen by xsi:type gets its own
    // properties filled too.
    const std::vector<PropInfo>& props = record.Class().properties;

    // The child each property takes: the first with its exact name.
    constexpr std::size_t kInline = 32;
    std::array<const Node*, kInline> inlineTaken{};
    std::vector<const Node*> heapTaken;
    std::span<const Node*> taken(inlineTaken.data(), std::min(props.size(), kInline));
    // Up to 32 properties use the array on the stack; a larger class needs the vector.
    if (props.size() > kInline) {
        heapTaken.assign(props.size(), nullptr);
        taken = heapTaken;
    }

    std::size_t visited = 0;
    for (const Node* child = element->firstChild; child; child = child->next) {
        ++visited;
        if (child->kind != xml::NodeKind::Element) continue;
        const std::string_view name = child->localName;
        for (std::size_t i = 0; i < props.size(); ++i) {
            if (props[i].name == name) {
                // A later child with the same name is ignored, not merged or treated as an error.
                if (!taken[i]) taken[i] = child;
                break;
            }
        }
    }
    // Counts text and other nodes as well as elements, since each was walked over.
    Charge(visited);

    // Properties are set in declared order, whatever order the reply used. One without a child
    // keeps the value the new record gave it.
    for (std::size_t i = 0; i < props.size(); ++i)
        if (taken[i]) SetProperty(props[i], taken[i], record, depth);
}

void RecordReader::SetProperty(const PropInfo& prop, const Node* child, TRemotable& record, int depth)
{
    const Node* const value = Resolve(child);
    const bool nil = IsNil(value);

    if (prop.kind == PropKind::Array) {
        // A nil array adds nothing, so the array stays as the new record had it.
        if (nil) return;
        RemotableArrayBase& array = prop.Array(record);
        const ClassInfo& elementClass = prop.arrayType->element();
        for (const Node* entry = xml::FirstElementChild(value); entry; entry = xml::NextElementSibling(entry))
            array.Append(Read(entry, elementClass, depth + 1));
        return;
    }

    std::size_t visited = 0;
    const std::string_view text = nil ? std::string_view() : xml::TextOf(value, scratch_, &visited);
    // Charged before conversion, so text reached repeatedly through references is paid for each
    // time.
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
        // Nil leaves the pointer null, while nil text and numbers become empty or 0.
        if (!nil) {
            auto dateTime = std::make_unique<TXSDateTime>();
            dateTime->XSToNative(text);
            prop.DateTime(record) = std::move(dateTime);
        }
        break;
    // Arrays have returned above; the case only completes the switch.
    case PropKind::Array:
        break;
    }
}

} // namespace soap
