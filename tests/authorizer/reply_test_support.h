// Shared by the reply reader suites: reply files, envelopes around a body,
// and reading a reply as a given record.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "authorizer/records.h"
#include "soap/errors.h"
#include "soap/message_reader.h"

namespace replytest {

inline std::string ReplyFile(const std::string& name)
{
    std::ifstream in(std::string(QUINTARO_TEST_DATA) + "/replies/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("missing test reply " + name);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A SOAP 1.1 envelope with the usual prefixes (xsd, xsi, soapenc, and ns1 for
// the service) around the given children.
inline std::string Envelope(std::string_view children)
{
    return std::string(R"(<?xml version="1.0" encoding="utf-8"?>)"
                       R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
                       R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
                       R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
                       R"(xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/" )"
                       R"(xmlns:ns1="http://service.datasus.org/">)") +
           std::string(children) + "</soapenv:Envelope>";
}

inline std::string Body(std::string_view content)
{
    return "<soapenv:Body>" + std::string(content) + "</soapenv:Body>";
}

// A reply whose return accessor is the given element text, followed in the
// Body by the given multi-reference elements.
inline std::string Reply(std::string_view accessor, std::string_view multiRefs = {})
{
    return Envelope(Body("<ns1:opResponse>" + std::string(accessor) + "</ns1:opResponse>" + std::string(multiRefs)));
}

template <class T>
std::optional<T> Read(std::string_view body)
{
    return soap::ReadReply<T>(body);
}

// What a failed read threw, for tables of error cases.
struct Failure {
    const std::type_info* type = nullptr;
    std::string message;
};

template <class T>
Failure ReadFailure(std::string_view body)
{
    try {
        soap::ReadReply<T>(body);
    } catch (const soap::Exception& e) {
        return {&typeid(e), e.what()};
    }
    return {};
}

} // namespace replytest
