// How deep records may nest in a reply, with a record class that can hold
// itself (the service's own records nest only three deep).
#include <gtest/gtest.h>

#include <string>

#include "soap/errors.h"
#include "soap/message_reader.h"

namespace {

// A vector may be declared over a type that is not yet complete, which is what lets Node hold
// children of its own kind; an optional Node held directly as a member would not compile.
#define NODE(FIELD, SECRET)                       \
    FIELD(std::vector<std::optional<Node>>, children) \
    FIELD(std::string, name)
SOAP_RECORD(Node, NODE)
#undef NODE

std::string Envelope(const std::string& response, const std::string& multiRefs = {})
{
    return R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><e:Body><r>)" + response + "</r>" +
           multiRefs + "</e:Body></e:Envelope>";
}

// levels records, each the only child of the one before, written inline.
std::string InlineChain(int levels)
{
    // Opening tags are appended and closing tags put in front, so they pair from the inside out:
    // two levels open return, children, item and close item, children, return.
    std::string open, close;
    for (int i = 1; i <= levels; ++i) {
        open += (i == 1 ? "<return>" : "<children><item>") + ("<name>" + std::to_string(i) + "</name>");
        close = (i == 1 ? "</return>" : "</item></children>") + close;
    }
    return Envelope(open + close);
}

// The same chain as separate elements, each referring to the next by href.
std::string HrefChain(int levels)
{
    // The elements are siblings in the Body, so the XML itself stays shallow for any number of
    // levels; only following the hrefs builds depth. The last element gets no children, which ends
    // the chain.
    std::string multiRefs;
    for (int i = 1; i <= levels; ++i) {
        multiRefs += "<n id=\"n" + std::to_string(i) + "\"><name>" + std::to_string(i) + "</name>";
        if (i < levels) multiRefs += "<children><item href=\"#n" + std::to_string(i + 1) + "\"/></children>";
        multiRefs += "</n>";
    }
    return Envelope(R"(<return href="#n1"/>)", multiRefs);
}

// Follows the first child until there is none or it is empty. A reply without a record counts as
// 0.
int Depth(const std::optional<Node>& record)
{
    int depth = 0;
    for (const Node* node = record ? &*record : nullptr; node;
         node = !node->children.empty() && node->children[0] ? &*node->children[0] : nullptr)
        ++depth;
    return depth;
}

TEST(RecordNesting, UpToTheLimitIsRead)
{
    constexpr int limit = soap::kMaxRecordDepth;
    EXPECT_EQ(Depth(soap::ReadReply<Node>(InlineChain(limit))), limit);
    EXPECT_EQ(Depth(soap::ReadReply<Node>(HrefChain(limit))), limit);
}

TEST(RecordNesting, BeyondTheLimitIsRefused)
{
    const std::string expected = "Invalid SOAP response: records nested more than " +
                                 std::to_string(soap::kMaxRecordDepth) + " levels deep";
    // One level too many inline, and far too many by reference, must fail with the same message.
    for (const std::string& body : {InlineChain(soap::kMaxRecordDepth + 1), HrefChain(5000)}) {
        try {
            soap::ReadReply<Node>(body);
            ADD_FAILURE() << "not refused";
        } catch (const soap::SoapConvertError& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}

TEST(RecordNesting, SelfReferenceIsACycle)
{
    // The item points back at the record still being read. The error names the id instead of
    // reporting the depth limit.
    const std::string body = Envelope(R"(<return href="#me"/>)",
                                      R"(<n id="me"><children><item href="#me"/></children></n>)");
    try {
        soap::ReadReply<Node>(body);
        ADD_FAILURE() << "not refused";
    } catch (const soap::SoapConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid SOAP response: the record with id 'me' contains itself");
    }
}

} // namespace
