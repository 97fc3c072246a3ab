// The service's messages as text, for the layers above that show or mask
// them: a message laid out for people, and the character references a peer
// may write in one. The codec reads the XML; these say it in this layer's terms.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace authorizer {

// One element a line, indented; empty when the text is no well-formed XML
// (it is then shown as it came).
std::optional<std::string> IndentedXml(std::string_view message);

struct XmlReference {
    std::string text;    // the character it stands for, as UTF-8
    std::size_t length;  // of the reference, from '&' to ';'
};

// The reference at the start of text (&quot;, &#34;, &#x22;, in any case and
// with any leading zeros); none when text does not start with one that
// stands for a character XML can carry.
std::optional<XmlReference> ReadXmlReference(std::string_view text);

} // namespace authorizer
