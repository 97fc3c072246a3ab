// How many attributes a document may carry where libxml2 2.9 compares them:
// each attribute of an element with every other (the duplicate check), and
// each prefix with every namespace declared in the elements open around it.
// Both costs grow with the square of the count, so the count is checked on
// the bytes before libxml2 sees them.
#pragma once

#include <cstddef>
#include <string_view>

namespace soap {

// A SOAP element carries a handful (xsi:type, href, id, a few xmlns).
inline constexpr std::size_t kMaxAttributesPerElement = 64;
// The attributes of an element and of the elements open around it.
inline constexpr std::size_t kMaxAttributesInScope = 256;

// Throws SoapConvertError (TooManyAttributes) when an element breaks either
// limit, and (Encoding) when the document's encoding is one whose bytes
// could hide markup from this count (UTF-7, ISO-2022, EBCDIC, UCS-4,
// Shift_JIS and the like: anything but UTF-8, UTF-16 and the encodings
// that keep ASCII's bytes as ASCII). What is not well-formed is left to
// libxml2.
void CheckAttributeCounts(std::string_view document);

} // namespace soap
