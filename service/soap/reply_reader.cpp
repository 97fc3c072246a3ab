/*
 * Turns a reply body into a result record: the text is parsed into a tree, the root is checked as
 * an envelope, and the envelope's children are then handled in document order. A header entry that
 * must be understood therefore stops the call before a Body after it is read. Failures leave as
 * exceptions, while a reply without a result gives null.
 */
#include "service/soap/reply_reader.h"

#include <string>

#include "service/soap/errors.h"
#include "service/soap/fault_reader.h"
#include "service/soap/record_reader.h"
#include "service/soap/reply_tree.h"
#include "service/soap/reply_xml.h"

namespace soap {
namespace {

void CheckEnvelope(const xml::Node* envelope)
{
    const std::string_view ns = xml::NamespaceOf(envelope);
    if (xml::LocalName(envelope) == "Envelope" && (ns == xml::kSoap11EnvelopeNs || ns == xml::kSoap12EnvelopeNs))
        return;
    throw ESOAPDomConvertError("DocumentElement " + std::string(xml::kSoap11EnvelopeNs) + ":Envelope expected, " +
                               std::string(ns) + ":" + std::string(xml::LocalName(envelope)) + " found");
}

// No header is understood here, so any entry that must be is an error.
void CheckHeader(const xml::Node* header)
{
    for (const xml::Node* entry = xml::FirstElementChild(header); entry; entry = xml::NextElementSibling(entry)) {
        for (const xml::Attribute& attr : entry->attributes) {
            if (attr.localName == "mustUnderstand" && xml::IsTrueFlag(attr.value))
                throw ERemotableException("Soap header " + std::string(xml::LocalName(entry)) +
                                              " with attribute 'mustUnderstand' set to true was not handled",
                                          "MustUnderstand");
        }
    }
}

std::unique_ptr<TRemotable> ReadBody(const xml::ReplyTree& tree, const xml::Node* body, std::size_t bodySize,
                                     const ClassInfo& expected)
{
    const xml::Node* const response = xml::FirstElementChild(body);
    if (!response) return nullptr;
    // Tested before the children are counted: a Fault holding faultcode and faultstring has two,
    // and would otherwise pass for a reply without a result.
    if (xml::LocalName(response) == "Fault") throw ReadFault(tree, response);

    const xml::Node* const accessor = xml::FirstElementChild(response);
    if (!accessor || xml::NextElementSibling(accessor)) return nullptr;
    RecordReader reader(tree, bodySize);
    return reader.Read(accessor, expected);
}

} // namespace

std::unique_ptr<TRemotable> ReadReply(std::string_view body, const ClassInfo& expected)
{
    const xml::ReplyTree tree(body);
    const xml::Node* const envelope = tree.Root();
    CheckEnvelope(envelope);
    // Any node counts here, text included: an empty envelope throws, while one holding only a
    // blank passes and ends as null.
    if (!envelope->firstChild) throw ESOAPDomConvertError("Invalid SOAP response");

    bool haveHeader = false;
    bool haveBody = false;
    std::unique_ptr<TRemotable> result;
    for (const xml::Node* child = xml::FirstElementChild(envelope); child; child = xml::NextElementSibling(child)) {
        const std::string_view name = xml::LocalName(child);
        if (name == "Header") {
            if (haveHeader) throw ESOAPDomConvertError("Invalid SOAP response");
            haveHeader = true;
            CheckHeader(child);
        } else if (name == "Body") {
            // A second Body throws before it is read, and the record built from the first is freed
            // as the exception leaves.
            if (haveBody) throw ESOAPDomConvertError("Invalid SOAP response");
            haveBody = true;
            result = ReadBody(tree, child, body.size(), expected);
        }
    }
    // Still null when the envelope had no Body.
    return result;
}

} // namespace soap
