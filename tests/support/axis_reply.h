// Replies as a Java RPC/encoded stack (Apache Axis 1) writes them: the
// response element <ns1:opResponse> holding <opReturn href="#id0"/>, then
// every record as a multiRef element after it in the Body, each with
// soapenc:root="0" and its own namespace declarations, arrays as
// soapenc:Array whose items refer to further multiRefs. Faults as Axis sends
// them, with its hostname detail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct AxisRecord;

struct AxisField {
    std::string name;
    std::string type;                  // XML Schema type: "string", "double", "int", "dateTime"; or "Array"
    std::optional<std::string> value;  // the text as Java prints it; none: xsi:nil="true"
    std::string itemType;              // arrays: the entries' XML type name in the service namespace
    std::vector<AxisRecord> items;     // arrays: the entries

    static AxisField String(std::string name, std::optional<std::string> value);
    static AxisField Double(std::string name, std::string value);
    static AxisField Int(std::string name, std::string value);
    static AxisField DateTime(std::string name, std::optional<std::string> value);
    static AxisField Array(std::string name, std::string itemType, std::vector<AxisRecord> items);
};

struct AxisRecord {
    std::string type;                // XML type name in the service namespace
    std::vector<AxisField> fields;   // in declared order
};

// The whole reply body to operation, with result as its return value.
std::string AxisResponse(std::string_view operation, const AxisRecord& result);

// A SOAP fault reply body.
std::string AxisFault(std::string_view faultCode, std::string_view faultString);

} // namespace testsupport
