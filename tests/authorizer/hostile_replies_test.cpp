// Hostile and broken replies from a real HTTPS server on 127.0.0.1, through
// a proxy from the factory, as a phase makes its call: each ends the call
// with a clear error, within its time-out and memory bound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>

#include "authorizer/operations.h"
#include "net/errors.h"
#include "soap/errors.h"
#include "tests/support/listener_nobody_accepts.h"
#include "tests/support/test_pki.h"
#include "tests/support/tls_server.h"

namespace {

using namespace std::chrono_literals;
using testing::MatchesRegex;
using testsupport::ListenerNobodyAccepts;
using testsupport::Reply;
using testsupport::TestPki;
using testsupport::TlsServer;
using authorizer::ConfirmacaoEstornoDTO;

constexpr char kPath[] = "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";
constexpr std::chrono::milliseconds kShort = 300ms;
// Where the head comes at once and the rest never does in time: room for
// the head on a loaded machine, and still a short wait.
constexpr std::chrono::milliseconds kRoomForAReply = 3s;
// Long enough for any reply these servers send in full, under a sanitizer too.
constexpr std::chrono::milliseconds kPatient = 20s;

// What a call ended with: the error's class and exact text, or "returned"
// and the reversal status of the record read.
struct Outcome {
    std::string error;
    std::string text;
    friend bool operator==(const Outcome&, const Outcome&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Outcome& o)
    {
        return out << o.error << ": \"" << o.text << "\"";
    }
};

std::string ClassOf(const base::Error& e)
{
    if (dynamic_cast<const net::HttpClientError*>(&e)) return "HttpClientError";
    if (dynamic_cast<const net::HttpResponseError*>(&e)) return "HttpResponseError";
    if (dynamic_cast<const net::TransportError*>(&e)) return "TransportError";
    if (dynamic_cast<const soap::SoapConvertError*>(&e)) return "SoapConvertError";
    if (dynamic_cast<const soap::XmlParseError*>(&e)) return "XmlParseError";
    if (dynamic_cast<const soap::ServiceFault*>(&e)) return "ServiceFault";
    return "Exception";
}

// A SOAP 1.1 reply to executarEstorno around the given Body content.
std::string Envelope(const std::string& body)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>)"
           R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
           R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:ns1="http://service.datasus.org/">)"
           "<soapenv:Body>" +
           body + "</soapenv:Body></soapenv:Envelope>";
}

// The reply with its result inline; status is the reversal's status text.
std::string ReversalReply(const std::string& status = "00E")
{
    return Envelope("<ns1:executarEstornoResponse><executarEstornoReturn>"
                    "<descMensagemErro>Estorno realizado.</descMensagemErro>"
                    "<inSituacaoEstorno>" +
                    status + "</inSituacaoEstorno></executarEstornoReturn></ns1:executarEstornoResponse>");
}

// A document type declaration ahead of a reply that would otherwise be read.
std::string WithDoctype(const std::string& declaration, const std::string& status)
{
    const std::string reply = ReversalReply(status);
    const std::size_t prolog = reply.find("?>") + 2;
    return reply.substr(0, prolog) + declaration + reply.substr(prolog);
}

std::string BillionLaughs()
{
    std::string dtd = "<!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        dtd += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) dtd += "&lol" + std::to_string(level - 1) + ";";
        dtd += "\">";
    }
    return WithDoctype(dtd + "]>", "&lol9;");
}

class HostileReplies : public testing::Test {
protected:
    void SetUp() override
    {
                for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    }

    // One executarEstorno call to address through a proxy from the factory
    // that trusts the test CA and waits receiveTimeout for the reply.
    static Outcome Call(const std::string& address, std::chrono::milliseconds receiveTimeout = kPatient,
                        std::chrono::milliseconds connectTimeout = kPatient)
    {
        authorizer::ServiceOptions options;
        options.transport.caFile = TestPki::Get().CaFile().string();
        options.transport.connectTimeout = connectTimeout;
        options.transport.sendTimeout = kShort;
        options.transport.receiveTimeout = receiveTimeout;
        options.protocols = tls::SetOf(tls::kSpokenVersions);
        options.address = address;
        const authorizer::EstornoDTO estorno;
        const authorizer::UsuarioFarmaciaDTO usuario;
        try {
            const auto reply = authorizer::ReverseSale(estorno, usuario, options);
            return {"returned", reply ? reply->inSituacaoEstorno : "no record"};
        } catch (const base::Error& e) {
            return {ClassOf(e), e.what()};
        }
    }

    static Outcome CallWith(Reply reply, std::chrono::milliseconds receiveTimeout = kPatient)
    {
        TlsServer server;
        server.Enqueue(std::move(reply));
        return Call(server.Url(kPath), receiveTimeout);
    }
};

const Outcome kDoctypeRefused{"SoapConvertError",
                              "Invalid SOAP response: a SOAP message must not contain a document type declaration "
                              "(DOCTYPE)"};

TEST_F(HostileReplies, AWellFormedReplyIsRead)
{
    // The yardstick for the cases below: this reply is read.
    EXPECT_EQ(CallWith(Reply::Xml(ReversalReply())), (Outcome{"returned", "00E"}));
}

TEST_F(HostileReplies, DocumentTypeDeclarationsAreRefusedBeforeAnyEntity)
{
    ListenerNobodyAccepts elsewhere;
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"billion laughs", BillionLaughs()},
        {"external entity, a local file",
         WithDoctype(R"(<!DOCTYPE e [<!ENTITY xxe SYSTEM "file:///etc/passwd">]>)", "&xxe;")},
        {"external entity, an http address",
         WithDoctype(R"(<!DOCTYPE e [<!ENTITY xxe SYSTEM ")" + elsewhere.Address("http") + R"(/xxe">]>)", "&xxe;")},
        {"external parameter entity",
         WithDoctype(R"(<!DOCTYPE e [<!ENTITY % dtd SYSTEM ")" + elsewhere.Address("http") + R"(/dtd"> %dtd;]>)",
                     "00E")},
        {"external document type", WithDoctype(R"(<!DOCTYPE e SYSTEM ")" + elsewhere.Address("http") + R"(/dtd">)",
                                                "00E")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallWith(Reply::Xml(c.body)), kDoctypeRefused);
    }
    EXPECT_FALSE(elsewhere.Contacted());
}

TEST_F(HostileReplies, MalformedXmlEndsTheCallWithTheParsersText)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    const std::string complete = ReversalReply();
    const struct {
        const char* name;
        std::string body;
        std::string text;
    } cases[] = {
        {"elements nested 100,000 deep", Envelope(deep), "Excessive depth in document: 256 use XML_PARSE_HUGE option"},
        {"a body that stops inside an element", complete.substr(0, complete.find("00E") + 2),
         "Premature end of data in tag inSituacaoEstorno line 1"},
        {"invalid UTF-8", ReversalReply("0\xC3\x28" "E"), "Input is not proper UTF-8, indicate encoding !\n"
                                                         "Bytes: 0xC3 0x28 0x45 0x3C"},
        {"a NUL byte", ReversalReply(std::string("00\0E", 4)), "Char 0x0 out of allowed range"},
        {"an HTML page", "<html><body><p>Erro interno<br></p></body></html>",
         "Opening and ending tag mismatch: br line 1 and p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallWith(Reply::Xml(c.body)), (Outcome{"XmlParseError", c.text}));
    }
}

TEST_F(HostileReplies, ReferencesThatLoopOrChainAreBounded)
{
    // A record whose medicine line is the record itself.
    const std::string cycle =
        Envelope(R"(<ns1:executarEstornoResponse><executarEstornoReturn href="#id0"/></ns1:executarEstornoResponse>)"
                 R"(<multiRef id="id0"><arrMedicamentoDTO><item href="#id0"/></arrMedicamentoDTO>)"
                 R"(<inSituacaoEstorno>00E</inSituacaoEstorno></multiRef>)");
    EXPECT_EQ(CallWith(Reply::Xml(cycle)),
              (Outcome{"SoapConvertError", "Invalid SOAP response: the record with id 'id0' contains itself"}));

    // 100,000 elements each referring to the next: a reference is resolved
    // once, so the result is read from the first and the chain is not walked.
    std::string chain = R"(<ns1:executarEstornoResponse><executarEstornoReturn href="#r1"/>)"
                        R"(</ns1:executarEstornoResponse>)";
    for (int i = 1; i < 100000; ++i)
        chain += "<multiRef id=\"r" + std::to_string(i) + "\" href=\"#r" + std::to_string(i + 1) + "\"/>";
    chain += R"(<multiRef id="r100000"><inSituacaoEstorno>00E</inSituacaoEstorno></multiRef>)";
    EXPECT_EQ(CallWith(Reply::Xml(Envelope(chain))), (Outcome{"returned", ""}));
}

// libxml2 compares each attribute of an element with every other: 90,000
// would hold the call for minutes, outside every time-out. They are counted
// before it parses, and the reply refused.
TEST_F(HostileReplies, AnElementWithTooManyAttributesIsRefusedBeforeItIsParsed)
{
    std::string attributes;
    for (int i = 0; i < 90000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
    const std::string reply = Envelope("<ns1:executarEstornoResponse><executarEstornoReturn" + attributes +
                                       "><inSituacaoEstorno>00E</inSituacaoEstorno></executarEstornoReturn>"
                                       "</ns1:executarEstornoResponse>");
    EXPECT_EQ(CallWith(Reply::Xml(reply)),
              (Outcome{"SoapConvertError", "Invalid SOAP response: an element carries more than 64 attributes"}));
}

TEST_F(HostileReplies, HugeReplyIsRefusedAtTheBoundWithoutBeingRead)
{
    constexpr std::size_t k200MB = 200u * 1024 * 1024;
    const Outcome refused{"HttpResponseError",
                          "Error reading data: (63) The reply is larger than the 16777216 bytes accepted"};
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with its length");
        TlsServer server;
        Reply huge;
        huge.headers = {{"Content-Type", "text/xml"}};
        if (chunked) huge.headers.emplace_back("Transfer-Encoding", "chunked");
        huge.generatedBody = k200MB;
        server.Enqueue(huge);
        EXPECT_EQ(Call(server.Url(kPath)), refused);
        // The client stopped at its bound: most of the reply was never taken.
        EXPECT_LT(server.BodyBytesSent(), k200MB / 4);
    }
}

TEST_F(HostileReplies, ConnectionClosedMidBodyIsAReadError)
{
    Reply broken = Reply::Xml(ReversalReply());
    broken.mode = Reply::Mode::CloseMidBody;
    const std::size_t missing = broken.body.size() - broken.body.size() / 2;
    EXPECT_EQ(CallWith(broken), (Outcome{"HttpResponseError",
                                         "Error reading data: (18) transfer closed with " + std::to_string(missing) +
                                             " bytes remaining to read"}));
}

TEST_F(HostileReplies, ContentTypeRepeatedOrAbsent)
{
    const auto withTypes = [](std::initializer_list<std::string> types, std::string body) {
        Reply reply;
        for (const std::string& type : types) reply.headers.emplace_back("Content-Type", type);
        reply.body = std::move(body);
        return reply;
    };
    const Outcome htmlRefused{
        "TransportError", "Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\""};
    const struct {
        const char* name;
        Reply reply;
        Outcome outcome;
    } cases[] = {
        // The last of repeated headers counts.
        {"xml, then html", withTypes({"text/xml", "text/html"}, ReversalReply()), htmlRefused},
        {"html, then xml", withTypes({"text/html", "text/xml"}, ReversalReply()), {"returned", "00E"}},
        {"html twice", withTypes({"text/html", "text/html"}, ReversalReply()), htmlRefused},
        // Without one the body goes to the reader, which judges it.
        {"absent, a reply", withTypes({}, ReversalReply()), {"returned", "00E"}},
        {"absent, an error page", withTypes({}, "<html><body>Erro</body></html>"),
         {"SoapConvertError",
          "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, :html found"}},
        {"a NUL byte in the value", withTypes({std::string("text/xml\0; charset=utf-8", 24)}, ReversalReply()),
         {"HttpClientError", "Error receiving data: (8) Nul byte in header"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallWith(c.reply), c.outcome);
    }
}

TEST_F(HostileReplies, SlowOrSilentServersEndAtTheTimeOuts)
{
    const Outcome noReply{"HttpClientError",
                          "Error receiving data: (28) Timed out: no reply within 300 milliseconds"};
    const Outcome notComplete{"HttpResponseError",
                              "Error reading data: (28) Timed out: the reply was not complete within 3000 milliseconds"};

    Reply dripping = Reply::Xml(ReversalReply());
    dripping.mode = Reply::Mode::Drip;
    Reply silent;
    silent.mode = Reply::Mode::NeverAnswer;
    // Each byte well within the time-out, as one byte a second is within the
    // program's 60 seconds, while the reply as a whole would take twenty
    // seconds and more.
    Reply fastDripBody = Reply::Xml(ReversalReply() + std::string(2000, ' '));
    fastDripBody.mode = Reply::Mode::DripBody;
    fastDripBody.dripInterval = 10ms;
    Reply fastDripHead = Reply::Xml(ReversalReply());
    for (int i = 0; i < 2000; ++i) fastDripHead.headers.emplace_back("X-Pad", "0123456789");
    fastDripHead.mode = Reply::Mode::Drip;
    fastDripHead.dripInterval = 1ms;

    const struct {
        const char* name;
        Reply reply;
        std::chrono::milliseconds timeOut;
        Outcome outcome;
    } cases[] = {
        {"one byte a second", dripping, kShort, noReply},
        {"accepts and never answers", silent, kShort, noReply},
        {"body dripping faster than the time-out", fastDripBody, kRoomForAReply, notComplete},
        {"head dripping faster than the time-out", fastDripHead, kShort, noReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallWith(c.reply, c.timeOut), c.outcome);
    }
}

TEST_F(HostileReplies, HandshakeNeverAnsweredEndsAtTheConnectTimeOut)
{
    // libcurl words it by where the wait was when the time ran out.
    ListenerNobodyAccepts silent;
    const Outcome outcome = Call(silent.Address("https") + kPath, kPatient, kShort);
    EXPECT_EQ(outcome.error, "HttpClientError");
    EXPECT_THAT(outcome.text, MatchesRegex("Error sending data: \\(28\\) (SSL connection timeout|"
                                           "Connection timed out after [0-9]+ milliseconds)"));
}

} // namespace
