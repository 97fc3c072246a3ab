// What the reader's tree must get right beyond the reader's own rules: text
// and attribute values that reach it in pieces or with escapes, and faults
// whose XML text is taken from a second parse of the same reply.
#include <gtest/gtest.h>

#include <string>

#include "tests/service/reply_test_support.h"

namespace {

using namespace wsfarmaciapopular;
using replytest::Body;
using replytest::Envelope;
using replytest::Read;
using replytest::Reply;

class ReplyTree : public ::testing::Test {
protected:
    void SetUp() override { RegisterTypes(); }
};

// The parser hands long text over in pieces, split again around every
// reference; the property gets them all, in order.
TEST_F(ReplyTree, LongTextWithReferencesIsReadWhole)
{
    std::string sent, expected;
    for (int i = 0; i < 400; ++i) {
        sent += "linha " + std::to_string(i) + " &amp; &#233;<![CDATA[<x>]]>;";
        expected += "linha " + std::to_string(i) + " & \xC3\xA9<x>;";
    }
    const auto reply = Read<AutorizacaoDTO>(Reply("<return><descMensagemErro>" + sent + "</descMensagemErro></return>"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->descMensagemErro(), expected);
}

// An ampersand in an attribute value, escaped either way, is an ampersand:
// the id and the href that names it must meet.
TEST_F(ReplyTree, EscapedAmpersandsInIdsAndHrefs)
{
    for (const char* href : {"#a&amp;b", "#a&#38;b", "#a&#x26;b"}) {
        const auto reply = Read<AutorizacaoDTO>(
            Reply(std::string("<return href=\"") + href + "\"/>",
                  R"(<multiRef id="a&amp;b"><noPessoa>MARIA &amp; JOSÉ</noPessoa></multiRef>)"));
        ASSERT_TRUE(reply) << href;
        EXPECT_EQ(reply->noPessoa(), "MARIA & JOSÉ") << href;
    }
}

// The XML text of a fault's detail comes from the element itself, also when
// comments, processing instructions and other elements come before it.
TEST_F(ReplyTree, FaultDetailIsTheRightElement)
{
    const std::string reply = Envelope(
        "<!-- before --><soapenv:Header><h1/><h2><h3/></h2></soapenv:Header><?pi x?>" +
        Body("<!-- c --><soapenv:Fault><faultcode>Server</faultcode><faultstring/><?p?>"
             "<detail><erro codigo=\"7\">CNPJ &amp; senha</erro><!-- fim --></detail></soapenv:Fault>"));
    try {
        Read<AutorizacaoDTO>(reply);
        FAIL() << "no fault";
    } catch (const soap::ERemotableException& e) {
        const std::string detail = "<detail><erro codigo=\"7\">CNPJ &amp; senha</erro><!-- fim --></detail>";
        EXPECT_EQ(e.what(), detail);
        EXPECT_EQ(e.FaultDetail(), detail);
        EXPECT_EQ(e.FaultCode(), "Server");
    }
}

} // namespace
