/*
 * Forwards to the codec and returns its results in this layer's own types, so callers need not
 * include the soap headers.
 */
#include "authorizer/message_text.h"

#include "soap/xml_indent.h"
#include "soap/xml_reference.h"

namespace authorizer {

std::optional<std::string> IndentedXml(std::string_view message) { return soap::IndentedXml(message); }

std::optional<XmlReference> ReadXmlReference(std::string_view text)
{
    auto reference = soap::ReadXmlReference(text);
    if (!reference) return std::nullopt;
    return XmlReference{std::move(reference->text), reference->length};
}

} // namespace authorizer
