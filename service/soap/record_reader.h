// Reading records out of a parsed reply: href resolution, the class from
// xsi:type, properties by type, and arrays.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "service/soap/remotable.h"
#include "service/soap/reply_tree.h"

namespace soap {

// Reads records from one reply tree, which must outlive the reader.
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

    RecordReader(const xml::ReplyTree& tree, std::size_t bodySize);

    // Null when the element (after its href) is nil.
    std::unique_ptr<TRemotable> Read(const xml::Node* element, const ClassInfo& expected);

private:
    std::unique_ptr<TRemotable> Read(const xml::Node* element, const ClassInfo& expected, int depth);
    const xml::Node* Resolve(const xml::Node* element) const;
    const ClassInfo& ChooseClass(const xml::Node* element, const ClassInfo& expected) const;
    void ReadProperties(const xml::Node* element, TRemotable& record, int depth);
    void SetProperty(const PropInfo& prop, const xml::Node* child, TRemotable& record, int depth);
    void Charge(std::size_t units);

    const xml::ReplyTree& tree_;
    std::size_t budget_;
    std::string scratch_;
    // The record elements being read, outermost first: one met again is a cycle.
    std::array<const xml::Node*, kMaxDepth> reading_{};
    int readingCount_ = 0;
};

} // namespace soap
