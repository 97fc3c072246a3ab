// Reading records out of a parsed reply: the id index, href resolution, the
// class from xsi:type, properties by type, and arrays.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "service/soap/remotable.h"

namespace soap {

// Reads records from one reply document, which must outlive the reader.
//
// A record element referred to from two places gives each place a copy of
// its own (the element is read again): a record owns every record it holds,
// so one object can have only one owner. Because references can repeat at
// every level, a reply could multiply its records far beyond its size; the
// reader charges every element, text byte and record made to a budget that
// grows with the reply's size and refuses a reply that overruns it. A record
// element reached again while it is still being read (an href cycle), and
// records nested deeper than kMaxDepth, are refused too.
class RecordReader {
public:
    static constexpr int kMaxDepth = 32;

    // Builds the id index in one walk of the whole document.
    RecordReader(xmlDoc* doc, std::size_t bodySize);

    // Null when the element (after its href) is nil.
    std::unique_ptr<TRemotable> Read(xmlNode* element, const ClassInfo& expected);

private:
    std::unique_ptr<TRemotable> Read(xmlNode* element, const ClassInfo& expected, int depth);
    xmlNode* Resolve(xmlNode* element) const;
    const ClassInfo& ChooseClass(const xmlNode* element, const ClassInfo& expected) const;
    void ReadProperties(const xmlNode* element, TRemotable& record, int depth);
    void SetProperty(const PropInfo& prop, xmlNode* child, TRemotable& record, int depth);
    void Charge(std::size_t units);

    xmlDoc* doc_;
    // "id" value (without the "#") to element, sorted by value; the first
    // element in document order wins a duplicate id.
    std::vector<std::pair<std::string_view, xmlNode*>> index_;
    std::size_t budget_;
    std::string scratch_;
};

} // namespace soap
