/*
 * Turns records described by a RecordTable into SOAP text: requests, replies and faults. Each of
 * the three public functions builds its message in one Output and takes the finished text from it
 * at the end. RequestWriter and ReplyWriter both walk a table's fields and write nested records
 * after their parent, joined by href and id, but they number them differently. A request sets
 * aside a block of numbers per record through NumbersTaken and goes depth first, while a reply
 * hands out ids through a queue and goes breadth first.
 */
#include "soap/message_writer.h"

#include <openssl/crypto.h>

#include <charconv>
#include <cstdio>
#include <deque>
#include <utility>
#include <vector>

#include "soap/errors.h"
#include "soap/xml_text.h"
#include "soap/xs_date_time.h"
#include "soap/xs_number.h"

namespace soap {
namespace {

constexpr std::string_view kEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
// One fixed mask for a secret of any length, so the recorded copy does not show how long the text
// was.
constexpr std::string_view kRecordedSecret = "********";

// Decimal text of an id or a count, without allocating.
class Decimal {
public:
    // to_chars writes no terminating zero, so end_ marks where the digits stop. The 24 bytes hold
    // the 20 digits of the largest 64-bit number.
    explicit Decimal(std::size_t n) : end_(std::to_chars(buf_, buf_ + sizeof buf_, n).ptr) {}
    // The view points into this object, so it must be used or copied before the object goes away.
    // A temporary lasts to the end of its full expression, which is enough for the uses here.
    std::string_view view() const { return {buf_, static_cast<std::size_t>(end_ - buf_)}; }

private:
    char buf_[24];
    char* end_;
};

[[noreturn]] void ThrowBadText(const RecordTable& record, const FieldTable& field, const BadText& bad)
{
    // The value itself stays out of the message: it may be a password.
    std::string message = "Property '" + std::string(field.name) + "' of " + std::string(record.name);
    // The offset counts from zero and the message from one: offset 0 is reported as byte 1.
    const std::string byte = "(byte " + std::to_string(bad.offset + 1) + ")";
    if (bad.malformed) {
        message += " is not valid UTF-8 " + byte;
    } else {
        char code[16];
        // At least four hex digits, padded with zeros: character 1 becomes U+0001.
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad.character));
        message += " holds the character " + std::string(code) + " " + byte + ", which XML 1.0 cannot carry";
    }
    throw SoapConvertError(message);
}

// The address is that of the whole record, as the writers pass it on, and field.Of finds the
// member in it. The check comes before any byte of the text is appended, and a bad text ends the
// whole message with SoapConvertError.
const std::string& CheckedText(const RecordTable& record, const FieldTable& field, const void* address)
{
    const std::string& text = field.Of<std::string>(address);
    if (const auto bad = FindBadText(text)) ThrowBadText(record, field, *bad);
    return text;
}

// The message being written. A request holds the passwords: its buffer is
// sized so that it seldom grows (growing would leave a copy in a freed
// block) and cleared if writing fails. Where each secret text lies is kept,
// so that the recorded copy is the same bytes with those texts replaced.
class Output {
public:
    Output() { wire_.reserve(8192); }
    ~Output()
    {
        // OPENSSL_cleanse is used because a plain memset just before the memory is freed may be
        // optimised away. After TakeWire the buffer is empty and there is nothing left to clear
        // here.
        if (!wire_.empty()) OPENSSL_cleanse(wire_.data(), wire_.size());
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Appends the bytes as they are, so operation, namespace, table and field names must already
    // be fit for XML. Values from text fields go through Text instead.
    Output& operator<<(std::string_view markup)
    {
        wire_.append(markup);
        return *this;
    }
    Output& operator<<(std::size_t n) { return *this << Decimal(n).view(); }

    void Text(std::string_view text, bool secret)
    {
        // The range is measured around AppendEscaped, so it covers the escaped form, which may be
        // longer than the text itself.
        const std::size_t start = wire_.size();
        AppendEscaped(wire_, text);
        if (secret) secrets_.emplace_back(start, wire_.size());
    }

    // Copies the stretches between secrets and puts the mask in place of each. With 10 bytes and
    // one secret at 3 to 6, it takes bytes 0 to 2, the mask, then bytes 6 to 9. This works in one
    // pass because the buffer only grows at its end, which keeps the ranges in ascending order
    // without overlap.
    std::string TakeRecorded() const
    {
        std::string recorded;
        recorded.reserve(wire_.size());
        std::size_t copied = 0;
        for (const auto& [start, end] : secrets_) {
            recorded.append(wire_, copied, start - copied);
            recorded.append(kRecordedSecret);
            copied = end;
        }
        // Without a count, append takes everything from this position on. With no secrets that is
        // the whole message.
        recorded.append(wire_, copied);
        return recorded;
    }
    // Moves the text out and leaves the buffer empty, while the secret ranges stay behind.
    // TakeRecorded must therefore be called first, and clearing the returned text is up to the
    // caller.
    std::string TakeWire() { return std::exchange(wire_, {}); }

private:
    std::string wire_;
    std::vector<std::pair<std::size_t, std::size_t>> secrets_;
};

// The value of a scalar field between its tags; false for an empty text,
// which the request writes as an empty-element tag.
void ScalarValue(Output& out, const RecordTable& record, const FieldTable& field, const void* address)
{
    switch (field.kind) {
    case FieldKind::Text:
        out.Text(CheckedText(record, field, address), field.secret);
        break;
    case FieldKind::Double:
        out << FloatToXS(field.Of<double>(address));
        break;
    case FieldKind::Int:
        out << IntToXS(field.Of<std::int32_t>(address));
        break;
    case FieldKind::DateTime:
        // Dereferences the optional unchecked, so callers must first have dealt with an empty date
        // through IsNilDate, as both writers do.
        out << FormatXsDateTime(*field.Of<std::optional<LocalDateTime>>(address));
        break;
    // Both writers handle arrays themselves before they get here.
    case FieldKind::Array:
        break;
    }
}

std::string_view XsdType(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text: return "string";
    case FieldKind::Double: return "double";
    case FieldKind::Int: return "int";
    case FieldKind::DateTime: return "dateTime";
    case FieldKind::Array: break;
    }
    return {};
}

bool IsNilDate(const FieldTable& field, const void* address)
{
    return field.kind == FieldKind::DateTime && !field.Of<std::optional<LocalDateTime>>(address);
}

// The numbers a record and everything in it take.
std::size_t NumbersTaken(const RecordTable& table, const void* record)
{
    // The record's own number comes first. A record with one set date and an array of two entries
    // without dates or arrays takes 1 + 1 + 2 = 4.
    std::size_t n = 1;
    for (const FieldTable& field : table.fields) {
        if (field.kind == FieldKind::DateTime) {
            // A set date takes a number although its value is written inline and carries no id.
            // Record skips a number in the same case, and the two must stay in step.
            if (!IsNilDate(field, record)) ++n;
        } else if (field.kind == FieldKind::Array) {
            const void* array = field.address(const_cast<void*>(record));
            const RecordTable& element = field.array->element();
            // Null entries take no number, since Record writes them as nil without an href.
            for (std::size_t i = 0, size = field.array->size(array); i < size; ++i)
                if (const void* entry = field.array->at(array, i)) n += NumbersTaken(element, entry);
        }
    }
    return n;
}

// The request: every type in the service's namespace, prefix NS1, declared
// on the Body; records as multi-reference elements after the operation.
class RequestWriter {
public:
    explicit RequestWriter(Output& out) : out_(out) {}

    // Writes one record under the given id, then its children after the closing tag. Everything
    // inside it uses the numbers from id up to id + NumbersTaken - 1, so the caller can number the
    // next record without waiting for this one.
    void Record(const RecordTable& table, const void* record, std::size_t id)
    {
        struct Child {
            const RecordTable* table;
            const void* record;
            std::size_t id;
        };
        // Children wait here because their elements must stand beside the parent's in the Body,
        // not inside it.
        std::vector<Child> children;
        std::size_t next = id + 1;

        out_ << "<NS1:" << table.name << " id=\"" << id << "\" xsi:type=\"NS1:" << table.name;
        // The start tag is still open at this point, so a table without fields can end it as an
        // empty-element tag.
        if (table.fields.empty()) {
            out_ << "\"/>";
            return;
        }
        out_ << "\">";
        for (const FieldTable& field : table.fields) {
            if (field.kind == FieldKind::Array) {
                // The const_cast only serves to call field.address; the record is read and not
                // changed.
                const void* array = field.address(const_cast<void*>(record));
                const RecordTable& element = field.array->element();
                const std::size_t size = field.array->size(array);
                out_ << "<" << field.name << " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS1:" << element.name
                     << "[" << size << "]";
                if (size == 0) {
                    out_ << "\"/>";
                    continue;
                }
                out_ << "\">";
                for (std::size_t i = 0; i < size; ++i) {
                    const void* entry = field.array->at(array, i);
                    if (!entry) {
                        out_ << "<item xsi:nil=\"true\"/>";
                        continue;
                    }
                    out_ << "<item href=\"#" << next << "\"/>";
                    children.push_back({&element, entry, next});
                    // Skips the entry's whole subtree. If the first entry has id 3 and takes 2
                    // numbers, the second gets id 5, and 4 is left for what lies inside the first.
                    next += NumbersTaken(element, entry);
                }
                out_ << "</" << field.name << ">";
                continue;
            }
            if (IsNilDate(field, record)) {
                out_ << "<" << field.name << " xsi:nil=\"true\"/>";
                continue;
            }
            // Keeps pace with NumbersTaken. If only one of them counted dates, a child here could
            // get the same id as the next parameter's record.
            if (field.kind == FieldKind::DateTime) ++next;
            out_ << "<" << field.name << " xsi:type=\"xsd:" << XsdType(field.kind);
            if (field.kind == FieldKind::Text && field.Of<std::string>(record).empty()) {
                out_ << "\"/>";
                continue;
            }
            out_ << "\">";
            ScalarValue(out_, table, field, record);
            out_ << "</" << field.name << ">";
        }
        out_ << "</NS1:" << table.name << ">";
        // Each child writes its own descendants before the next child starts, using the id its
        // href already names.
        for (const Child& child : children) Record(*child.table, child.record, child.id);
    }

private:
    Output& out_;
};

// A reply as Axis writes it: ids "id0", "id1"... in the order records are
// first referred to; each multiRef declares its own prefix, ns2 onwards.
class ReplyWriter {
public:
    // Keeps a reference and a view, so the Output and the namespace text must outlive the writer.
    ReplyWriter(Output& out, std::string_view nameSpace) : out_(out), nameSpace_(nameSpace) {}

    // Queues the record and returns the href for it; nothing is written yet. Each call gives a new
    // id, so a record referred to twice is written twice.
    std::string Refer(const RecordTable& table, const void* record)
    {
        const std::size_t id = nextId_++;
        pending_.push_back({&table, record, id});
        return "#id" + std::string(Decimal(id).view());
    }

    void WriteAll()
    {
        while (!pending_.empty()) {
            // Copied out before the pop destroys the element. MultiRef may queue further records,
            // so the loop tests the queue afresh each time and ends once no record refers to
            // another unwritten one.
            const Pending next = pending_.front();
            pending_.pop_front();
            MultiRef(*next.table, next.record, next.id);
        }
    }

private:
    struct Pending {
        const RecordTable* table;
        const void* record;
        std::size_t id;
    };

    void MultiRef(const RecordTable& table, const void* record, std::size_t id)
    {
        // Records leave the queue in the order of their ids, so the prefix number is the id plus
        // 2: id0 has ns2, id1 has ns3.
        const std::string prefix = "ns" + std::string(Decimal(nextPrefix_++).view());
        out_ << "<multiRef id=\"id" << id << "\" soapenc:root=\"0\" soapenv:encodingStyle=\"" << kEncodingNs
             << "\" xsi:type=\"" << prefix << ":" << table.name << "\" xmlns:soapenc=\"" << kEncodingNs << "\" xmlns:"
             << prefix << "=\"" << nameSpace_ << "\">";
        for (const FieldTable& field : table.fields) {
            if (field.kind == FieldKind::Array) {
                const void* array = field.address(const_cast<void*>(record));
                const RecordTable& element = field.array->element();
                const std::size_t size = field.array->size(array);
                // Unlike in a request, an empty array still gets a start and an end tag, with size
                // 0.
                out_ << "<" << field.name << " xsi:type=\"soapenc:Array\" soapenc:arrayType=\"" << prefix << ":"
                     << element.name << "[" << size << "]\">";
                for (std::size_t i = 0; i < size; ++i) {
                    const void* entry = field.array->at(array, i);
                    if (entry) out_ << "<item href=\"" << Refer(element, entry) << "\"/>";
                    else out_ << "<item xsi:nil=\"true\"/>";
                }
                out_ << "</" << field.name << ">";
                continue;
            }
            // The type is written before the nil test, so a nil date keeps its xsi:type here,
            // which a request leaves out.
            out_ << "<" << field.name << " xsi:type=\"xsd:" << XsdType(field.kind) << "\"";
            if (IsNilDate(field, record)) {
                out_ << " xsi:nil=\"true\"/>";
                continue;
            }
            out_ << ">";
            ScalarValue(out_, table, field, record);
            out_ << "</" << field.name << ">";
        }
        out_ << "</multiRef>";
    }

    Output& out_;
    std::string_view nameSpace_;
    std::size_t nextId_ = 0;
    std::size_t nextPrefix_ = 2; // ns1 is the response element's
    std::deque<Pending> pending_;
};

// Axis declares these three on the Envelope and nothing else.
constexpr std::string_view kReplyEnvelopeStart =
    R"(<?xml version="1.0" encoding="utf-8"?>)"
    R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
    R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
    "<soapenv:Body>";
constexpr std::string_view kReplyEnvelopeEnd = "</soapenv:Body></soapenv:Envelope>";

} // namespace

WrittenRequest WriteRequest(std::string_view operation, std::string_view nameSpace,
                            std::initializer_list<Parameter> parameters)
{
    Output out;
    // The declaration carries the version only; the four fixed prefixes are
    // declared on the Envelope.
    out << "<?xml version=\"1.0\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
           " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
           "<SOAP-ENV:Body xmlns:NS1=\""
        << nameSpace << "\" SOAP-ENV:encodingStyle=\"" << kEncodingNs << "\"><NS1:" << operation << ">";
    // First pass: writes the hrefs, giving each record the number where its block starts. If the
    // first record takes 4 numbers, the hrefs are 1 and 5. A null parameter is written as nil and
    // takes no number.
    std::size_t next = 1;
    for (const Parameter& p : parameters) {
        if (!p.record) {
            out << "<" << p.name << " xsi:nil=\"true\"/>";
            continue;
        }
        out << "<" << p.name << " href=\"#" << next << "\"/>";
        next += NumbersTaken(p.table, p.record);
    }
    out << "</NS1:" << operation << ">";
    RequestWriter writer(out);
    // Second pass: starts again from 1 and must skip and advance exactly as the first did, or the
    // hrefs would point to the wrong ids.
    next = 1;
    for (const Parameter& p : parameters) {
        if (!p.record) continue;
        writer.Record(p.table, p.record, next);
        next += NumbersTaken(p.table, p.record);
    }
    out << "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // Taken before TakeWire empties the buffer it is copied from.
    std::string recorded = out.TakeRecorded();
    return {out.TakeWire(), std::move(recorded)};
}

std::string WriteReply(std::string_view operation, std::string_view nameSpace, const RecordTable& table,
                       const void* record)
{
    Output out;
    ReplyWriter multiRefs(out, nameSpace);
    out << kReplyEnvelopeStart << "<ns1:" << operation << "Response soapenv:encodingStyle=\"" << kEncodingNs
        << "\" xmlns:ns1=\"" << nameSpace << "\"><" << operation << "Return";
    // Refer queues the result record, which WriteAll then writes after the response element is
    // closed. With a null record the queue stays empty and WriteAll adds nothing.
    if (record) out << " href=\"" << multiRefs.Refer(table, record) << "\"/>";
    else out << " xsi:nil=\"true\"/>";
    out << "</ns1:" << operation << "Response>";
    multiRefs.WriteAll();
    out << kReplyEnvelopeEnd;
    return out.TakeWire();
}

// Both texts go through Text, so they are escaped. A prefix inside faultCode must be one the reply
// Envelope declares, since nothing is declared on the Fault itself.
std::string WriteFault(std::string_view faultCode, std::string_view faultString)
{
    Output out;
    out << kReplyEnvelopeStart << "<soapenv:Fault><faultcode>";
    out.Text(faultCode, false);
    out << "</faultcode><faultstring>";
    out.Text(faultString, false);
    out << "</faultstring></soapenv:Fault>" << kReplyEnvelopeEnd;
    return out.TakeWire();
}

} // namespace soap
