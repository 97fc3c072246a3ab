#include "service/soap/reply_reader.h"

#include <string>

#include "service/soap/errors.h"
#include "service/soap/fault_reader.h"
#include "service/soap/record_reader.h"
#include "service/soap/reply_document.h"
#include "service/soap/reply_xml.h"

namespace soap {
namespace {

void CheckEnvelope(const xmlNode* envelope)
{
    const std::string_view ns = xml::NamespaceOf(envelope);
    if (xml::LocalName(envelope) == "Envelope" && (ns == xml::kSoap11EnvelopeNs || ns == xml::kSoap12EnvelopeNs))
        return;
    throw ESOAPDomConvertError("DocumentElement " + std::string(xml::kSoap11EnvelopeNs) + ":Envelope expected, " +
                               std::string(ns) + ":" + std::string(xml::LocalName(envelope)) + " found");
}

// No header is understood here, so any entry that must be is an error.
void CheckHeader(const xmlNode* header)
{
    for (const xmlNode* entry = xml::FirstElementChild(header); entry; entry = xml::NextElementSibling(entry)) {
        for (const xmlAttr* attr = entry->properties; attr; attr = attr->next) {
            if (xml::View(attr->name) == "mustUnderstand" && xml::IsTrueFlag(xml::AttrValue(attr)))
                throw ERemotableException("Soap header " + std::string(xml::LocalName(entry)) +
                                              " with attribute 'mustUnderstand' set to true was not handled",
                                          "MustUnderstand");
        }
    }
}

std::unique_ptr<TRemotable> ReadBody(xmlDoc* doc, const xmlNode* body, std::size_t bodySize,
                                     const ClassInfo& expected)
{
    xmlNode* const response = xml::FirstElementChild(body);
    if (!response) return nullptr;
    if (xml::LocalName(response) == "Fault") throw ReadFault(doc, response);

    xmlNode* const accessor = xml::FirstElementChild(response);
    if (!accessor || xml::NextElementSibling(accessor)) return nullptr;
    RecordReader reader(doc, bodySize);
    return reader.Read(accessor, expected);
}

} // namespace

std::unique_ptr<TRemotable> ReadReply(std::string_view body, const ClassInfo& expected)
{
    const XmlDocPtr doc = ParseReplyDocument(body);
    const xmlNode* const envelope = xmlDocGetRootElement(doc.get());
    CheckEnvelope(envelope);
    if (!envelope->children) throw ESOAPDomConvertError("Invalid SOAP request");

    bool haveHeader = false;
    bool haveBody = false;
    std::unique_ptr<TRemotable> result;
    for (const xmlNode* child = xml::FirstElementChild(envelope); child; child = xml::NextElementSibling(child)) {
        const std::string_view name = xml::LocalName(child);
        if (name == "Header") {
            if (haveHeader) throw ESOAPDomConvertError("Invalid SOAP response");
            haveHeader = true;
            CheckHeader(child);
        } else if (name == "Body") {
            if (haveBody) throw ESOAPDomConvertError("Invalid SOAP response");
            haveBody = true;
            result = ReadBody(doc.get(), child, body.size(), expected);
        }
    }
    return result;
}

} // namespace soap
