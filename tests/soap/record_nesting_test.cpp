// How deep records may nest in a reply, with a record class that can hold
// itself (the service's own records nest only three deep).
#include <gtest/gtest.h>

#include <string>

#include "service/soap/errors.h"
#include "service/soap/record_reader.h"
#include "service/soap/reply_reader.h"

namespace {

class Node;
using ArrayOfNode = soap::RemotableArray<Node>;
const soap::ClassInfo& NodeClass();
const soap::ArrayTypeInfo ArrayOfNodeInfo{"ArrayOfNode", &NodeClass};

class Node : public soap::TRemotable {
    SOAP_REMOTABLE_CLASS()
    SOAP_ARRAY_FIELD(ArrayOfNode, children)
    SOAP_FIELD(std::string, name)
};

const soap::ClassInfo& Node::StaticClass()
{
    static const soap::ClassInfo info{"Node", nullptr, {
        SOAP_ARRAY_PROPERTY(Node, children, ArrayOfNodeInfo),
        SOAP_PROPERTY(Node, name),
    }, soap::Create<Node>};
    return info;
}
const soap::ClassInfo& NodeClass() { return Node::StaticClass(); }

std::string Envelope(const std::string& response, const std::string& multiRefs = {})
{
    return R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><e:Body><r>)" + response + "</r>" +
           multiRefs + "</e:Body></e:Envelope>";
}

// levels records, each the only child of the one before, written inline.
std::string InlineChain(int levels)
{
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
    std::string multiRefs;
    for (int i = 1; i <= levels; ++i) {
        multiRefs += "<n id=\"n" + std::to_string(i) + "\"><name>" + std::to_string(i) + "</name>";
        if (i < levels) multiRefs += "<children><item href=\"#n" + std::to_string(i + 1) + "\"/></children>";
        multiRefs += "</n>";
    }
    return Envelope(R"(<return href="#n1"/>)", multiRefs);
}

int Depth(const soap::TRemotable* record)
{
    int depth = 0;
    for (auto* node = static_cast<const Node*>(record); node;
         node = node->children().Length() ? node->children()[0] : nullptr)
        ++depth;
    return depth;
}

TEST(RecordNesting, UpToTheLimitIsRead)
{
    constexpr int limit = soap::RecordReader::kMaxDepth;
    EXPECT_EQ(Depth(soap::ReadReply(InlineChain(limit), Node::StaticClass()).get()), limit);
    EXPECT_EQ(Depth(soap::ReadReply(HrefChain(limit), Node::StaticClass()).get()), limit);
}

TEST(RecordNesting, BeyondTheLimitIsRefused)
{
    const std::string expected = "Invalid SOAP response: records nested more than " +
                                 std::to_string(soap::RecordReader::kMaxDepth) + " levels deep";
    for (const std::string& body : {InlineChain(soap::RecordReader::kMaxDepth + 1), HrefChain(5000)}) {
        try {
            soap::ReadReply(body, Node::StaticClass());
            ADD_FAILURE() << "not refused";
        } catch (const soap::ESOAPDomConvertError& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}

TEST(RecordNesting, SelfReferenceIsACycle)
{
    const std::string body = Envelope(R"(<return href="#me"/>)",
                                      R"(<n id="me"><children><item href="#me"/></children></n>)");
    try {
        soap::ReadReply(body, Node::StaticClass());
        ADD_FAILURE() << "not refused";
    } catch (const soap::ESOAPDomConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid SOAP response: the record with id 'me' contains itself");
    }
}

} // namespace
