// Reading one XML reference as a peer may write a character: a predefined
// entity (&quot;) or a decimal or hexadecimal character reference (&#34;,
// &#x22;), in any case and with any leading zeros.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace soap {

struct XmlReference {
    std::string text;    // the character it stands for, as UTF-8
    std::size_t length;  // of the reference, from '&' to ';'
};

// The reference at the start of text; none when text does not start with
// one that stands for a character XML can carry.
std::optional<XmlReference> ReadXmlReference(std::string_view text);

} // namespace soap
