/*
 * Turns a Fault element into an exception object, which is returned and not thrown, so the caller
 * decides when to raise it. One pass over the children notes the four known parts, then the texts
 * are taken from the nodes found.
 */
#include "service/soap/fault_reader.h"

#include <string>

#include "base/ascii_text.h"
#include "service/soap/reply_xml.h"

namespace soap {

using text::EqualsIgnoringCase;

ERemotableException ReadFault(const xml::ReplyTree& tree, const xml::Node* fault)
{
    const xml::Node* code = nullptr;
    const xml::Node* message = nullptr;
    const xml::Node* actor = nullptr;
    const xml::Node* detail = nullptr;
    for (const xml::Node* child = xml::FirstElementChild(fault); child; child = xml::NextElementSibling(child)) {
        const std::string_view name = xml::LocalName(child);
        if (EqualsIgnoringCase(name, "faultcode")) code = child;
        else if (EqualsIgnoringCase(name, "faultstring")) message = child;
        else if (EqualsIgnoringCase(name, "faultactor")) actor = child;
        else if (EqualsIgnoringCase(name, "detail")) detail = child;
    }

    // Taken first because it serves twice: as the substitute message and as the exception's detail
    // argument.
    const std::string detailXml = detail ? tree.OuterXml(detail) : std::string();
    std::string text = message ? xml::TextOf(message) : std::string();
    // An element that is present but empty counts as missing here.
    if (text.empty()) text = detail ? detailXml : tree.OuterXml(fault);
    return ERemotableException(text, code ? xml::TextOf(code) : std::string(),
                               actor ? xml::TextOf(actor) : std::string(), detailXml);
}

} // namespace soap
