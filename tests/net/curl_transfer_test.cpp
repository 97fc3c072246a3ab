// Reading a reply's head, line by line, as the exchange and the probes share it.
#include <gtest/gtest.h>

#include <string_view>

#include "net/curl_transfer.h"

namespace {

using net::HeadLine;
using Kind = HeadLine::Kind;

// Each row runs through ReadHeadLine and has all five results compared, so a part that a kind of
// line does not carry must come back as 0 or empty too: a field line has no status, an end line
// has nothing.
TEST(HeadLine, StatusLinesFieldsAndTheEndAreToldApart)
{
    struct Case {
        std::string_view line;
        Kind kind;
        int status;
        std::string_view reason, name, value;
    };
    // A bare line feed ends a line as well as CRLF, and spaces around a part are dropped:
    // "HTTP/1.0 302  Found \n" gives 302 and "Found". Where no number follows the version the
    // status is 0 and the rest is the reason.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n", Kind::Status, 200, "OK", "", ""},
        {"HTTP/1.1 500 Internal Server Error\r\n", Kind::Status, 500, "Internal Server Error", "", ""},
        {"HTTP/1.1 204\r\n", Kind::Status, 204, "", "", ""},
        {"HTTP/1.0 302  Found \n", Kind::Status, 302, "Found", "", ""},
        {"HTTP/1.1 abc Broken\r\n", Kind::Status, 0, "abc Broken", "", ""},
        {"HTTP/1.1\r\n", Kind::Status, 0, "", "", ""},
        {"Content-Type: text/xml; charset=utf-8\r\n", Kind::Field, 0, "", "Content-Type",
         "text/xml; charset=utf-8"},
        {"Location :  https://a.example/x:1 \r\n", Kind::Field, 0, "", "Location", "https://a.example/x:1"},
        {"X-Empty:\r\n", Kind::Field, 0, "", "X-Empty", ""},
        {"\r\n", Kind::End, 0, "", "", ""},
        {"\n", Kind::End, 0, "", "", ""},
        {"a line without a colon\r\n", Kind::Other, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const HeadLine head = net::ReadHeadLine(c.line);
        EXPECT_EQ(head.kind, c.kind);
        EXPECT_EQ(head.status, c.status);
        EXPECT_EQ(head.reason, c.reason);
        EXPECT_EQ(head.name, c.name);
        EXPECT_EQ(head.value, c.value);
    }
}

} // namespace
