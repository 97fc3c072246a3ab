/*
 * Turns a tree of records into the text of a SOAP reply in which records refer to each other by id
 * and are not nested. AxisResponse writes the response element with a reference to the result, and
 * a MultiRefWriter then writes the result and whatever it refers to behind that element. The
 * AxisField factories build the fields of that tree, and AxisFault writes the separate fault form.
 * The tree must stay alive and unmoved while it is written, as the writer keeps pointers into it.
 */
#include "tests/support/axis_reply.h"

#include <deque>
#include <utility>

#include "tests/support/soap_request_decoder.h"

namespace testsupport {
namespace {

constexpr std::string_view kEncoding = "http://schemas.xmlsoap.org/soap/encoding/";

// Axis declares these three on the Envelope and nothing else.
constexpr std::string_view kEnvelopeStart =
    R"(<?xml version="1.0" encoding="utf-8"?>)"
    R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
    R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
    "<soapenv:Body>";
constexpr std::string_view kEnvelopeEnd = "</soapenv:Body></soapenv:Envelope>";

// Works through the text once, so the & of an inserted entity is not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Bytes of UTF-8 letters pass through unchanged.
std::string Escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Writes each record once as a multiRef, in the order they are first
// referred to, numbering ids and namespace prefixes as Axis does.
class MultiRefWriter {
public:
    // The href that refers to record.
    std::string Refer(const AxisRecord& record)
    {
        // Hands out the id now and leaves the writing to WriteAll. The queue holds a pointer to
        // the record, not a copy, and referring to a record twice would write it twice.
        const std::string id = "id" + std::to_string(nextId_++);
        pending_.emplace_back(&record, id);
        return "#" + id;
    }

    // Writing a record may queue further ones, so this runs until the queue is empty, level by
    // level. A search result is id0, its two hits id1 and id2, the first hit's two lines id3 and
    // id4, the second's line id5.
    void WriteAll(std::string& out)
    {
        while (!pending_.empty()) {
            // Takes copies of the pointer and the id, because the entry is removed before Write
            // uses them.
            const auto [record, id] = pending_.front();
            pending_.pop_front();
            Write(*record, id, out);
        }
    }

private:
    void Write(const AxisRecord& record, const std::string& id, std::string& out)
    {
        // Each record gets a fresh prefix, so id0 goes with ns2 and id1 with ns3. The soapenc
        // prefix is declared here too, as the envelope does not have it.
        const std::string prefix = "ns" + std::to_string(nextPrefix_++);
        out += "<multiRef id=\"" + id + "\" soapenc:root=\"0\" soapenv:encodingStyle=\"" + std::string(kEncoding) +
               "\" xsi:type=\"" + prefix + ":" + record.type + "\" xmlns:soapenc=\"" + std::string(kEncoding) +
               "\" xmlns:" + prefix + "=\"" + std::string(kServiceNamespace) + "\">";
        for (const AxisField& field : record.fields) WriteField(field, prefix, out);
        out += "</multiRef>";
    }

    void WriteField(const AxisField& field, const std::string& prefix, std::string& out)
    {
        // Two medicine lines inside id0 give arrayType "ns2:MedicamentoDTO[2]"; an empty array
        // gives "[0]" and no items. The field's value is not read.
        if (field.type == "Array") {
            out += "<" + field.name + " xsi:type=\"soapenc:Array\" soapenc:arrayType=\"" + prefix + ":" +
                   field.itemType + "[" + std::to_string(field.items.size()) + "]\">";
            for (const AxisRecord& item : field.items) out += "<item href=\"" + Refer(item) + "\"/>";
            out += "</" + field.name + ">";
            return;
        }
        const std::string start = "<" + field.name + " xsi:type=\"xsd:" + field.type + "\"";
        // No value means nil, while an empty string is written as an element without text.
        if (!field.value) {
            out += start + " xsi:nil=\"true\"/>";
            return;
        }
        out += start + ">" + Escaped(*field.value) + "</" + field.name + ">";
    }

    int nextId_ = 0;
    int nextPrefix_ = 2;  // ns1 is the response element's
    std::deque<std::pair<const AxisRecord*, std::string>> pending_;
};

} // namespace

AxisField AxisField::String(std::string name, std::optional<std::string> value)
{
    return {std::move(name), "string", std::move(value), {}, {}};
}

// Takes the number as text, so no formatting can change its digits, and it cannot be nil.
AxisField AxisField::Double(std::string name, std::string value)
{
    return {std::move(name), "double", std::move(value), {}, {}};
}

AxisField AxisField::Int(std::string name, std::string value)
{
    return {std::move(name), "int", std::move(value), {}, {}};
}

AxisField AxisField::DateTime(std::string name, std::optional<std::string> value)
{
    return {std::move(name), "dateTime", std::move(value), {}, {}};
}

AxisField AxisField::Array(std::string name, std::string itemType, std::vector<AxisRecord> items)
{
    return {std::move(name), "Array", std::string(), std::move(itemType), std::move(items)};
}

std::string AxisResponse(std::string_view operation, const AxisRecord& result)
{
    const std::string op(operation);
    MultiRefWriter multiRefs;
    std::string out(kEnvelopeStart);
    out += "<ns1:" + op + "Response soapenv:encodingStyle=\"" + std::string(kEncoding) + "\" xmlns:ns1=\"" +
           std::string(kServiceNamespace) + "\">";
    // The result is the first record referred to, which is what makes it id0.
    out += "<" + op + "Return href=\"" + multiRefs.Refer(result) + "\"/>";
    out += "</ns1:" + op + "Response>";
    // Must follow the closing tag above: the records are siblings of the response element, not its
    // children.
    multiRefs.WriteAll(out);
    out += kEnvelopeEnd;
    return out;
}

std::string AxisFault(std::string_view faultCode, std::string_view faultString)
{
    std::string out(kEnvelopeStart);
    out += "<soapenv:Fault><faultcode>" + Escaped(faultCode) + "</faultcode><faultstring>" + Escaped(faultString) +
           "</faultstring><detail><ns1:hostname xmlns:ns1=\"http://xml.apache.org/axis/\">authorizer</ns1:hostname>"
           "</detail></soapenv:Fault>";
    out += kEnvelopeEnd;
    return out;
}

} // namespace testsupport
