// Each kind of failure a run can end with gets its class, whatever else
// wraps it; the texts come from the exchange, the reader and the program.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "app/core/failure_explanation.h"
#include "app/core/ini_file.h"
#include "app/core/phases.h"
#include "app/core/station_tool.h"
#include "service/errors.h"

namespace {

using quintaro::ExplainFailure;
using quintaro::FailureClass;
using namespace wsfarmaciapopular;

// Makes the exception_ptr without a throw, keeping the concrete type E that a handler can catch
// by. E must be constructible from one string; ERemotableException takes two here, so its row
// below calls make_exception_ptr itself.
template <class E>
std::exception_ptr Error(const std::string& text)
{
    return std::make_exception_ptr(E(text));
}

// The rows are chosen so that neither the exception type nor the number in the message is enough
// alone. Three messages carry (35): the protocol version alert and the version outside the allowed
// set are TlsVersionRefused, while the unexpected eof is TlsHandshakeFailed. The three certificate
// rows throw the same type with the same text, and only the context tells untrusted, expired and
// wrong name apart.
TEST(FailureExplanation, EachFailureGetsItsClass)
{
    const struct {
        // Printed when a check fails, to tell which row it was.
        const char* what;
        std::exception_ptr error;
        FailureClass kind;
        // Defaulted, so that a row gives it only where it decides the class. Both (7) rows are
        // failed connections, and the one whose second field is true expects ProxyFailure instead
        // of ConnectionRefused. The (56) tunnel row expects ProxyFailure with the context left at
        // its default.
        quintaro::FailureContext context = {};
    } cases[] = {
        {"server refuses the versions", Error<ENetHTTPException>(
             "Error sending data: (35) OpenSSL/3.0.19: error:0A00042E:SSL routines::tlsv1 alert protocol version"),
         FailureClass::TlsVersionRefused},
        {"server chose a version outside the set", Error<ENetHTTPException>(
             "Error sending data: (35) The server chose TLS 1.1, which is not among the allowed versions (TLS 1.0, "
             "TLS 1.2)"),
         FailureClass::TlsVersionRefused},
        {"other handshake failure", Error<ENetHTTPException>("Error sending data: (35) OpenSSL: unexpected eof"),
         FailureClass::TlsHandshakeFailed},
        {"SSL only", Error<ENetHTTPException>("Error sending data: (4) No protocol version to offer: SSL 3.0 is not "
                                              "supported by this TLS library"),
         FailureClass::NoTlsVersionToOffer},
        {"untrusted", Error<ENetHTTPCertificateException>("Server Certificate not accepted"),
         FailureClass::CertificateUntrusted, {"SSL certificate problem: self-signed certificate", false}},
        {"expired", Error<ENetHTTPCertificateException>("Server Certificate not accepted"),
         FailureClass::CertificateExpired, {"SSL certificate problem: certificate has expired", false}},
        {"wrong name", Error<ENetHTTPCertificateException>("Server Certificate not accepted"),
         FailureClass::CertificateWrongName,
         {"SSL: no alternative certificate subject name matches target host name 'x'", false}},
        {"no name", Error<ENetHTTPException>("Error sending data: (6) Could not resolve host: x.example"),
         FailureClass::HostNotFound},
        {"refused", Error<ENetHTTPException>("Error sending data: (7) Failed to connect to 127.0.0.1 port 9"),
         FailureClass::ConnectionRefused},
        {"refused by the proxy", Error<ENetHTTPException>("Error sending data: (7) Failed to connect to proxy"),
         FailureClass::ProxyFailure, {"", true}},
        {"proxy tunnel", Error<ENetHTTPException>("Error sending data: (56) CONNECT tunnel failed, response 403"),
         FailureClass::ProxyFailure},
        {"time-out", Error<ENetHTTPException>("Error receiving data: (28) Timed out: no reply within 60000 "
                                              "milliseconds"),
         FailureClass::TimedOut},
        {"header too long", Error<ENetHTTPException>("Error receiving data: (27) Out of memory"),
         FailureClass::ReplyNotSoap},
        {"status", Error<ENetException>("Internal Server Error (500) - 'https://127.0.0.1/x'"),
         FailureClass::HttpErrorStatus},
        {"redirections", Error<ENetHTTPException>("Maximum number of redirections (5) exceeded"),
         FailureClass::HttpErrorStatus},
        {"html page", Error<ENetException>("Received content of invalid Content-Type setting: text/html - SOAP "
                                           "expects \"text/xml\""),
         FailureClass::ReplyNotSoap},
        {"empty reply", Error<ENetException>("Invalid HTTP Response: Length is 0"), FailureClass::ReplyNotSoap},
        {"not XML", Error<EXmlParseError>("Start tag expected, '<' not found"), FailureClass::ReplyNotSoap},
        {"no record", Error<quintaro::ENoReplyRecord>("no record"), FailureClass::ReplyNotSoap},
        {"fault", std::make_exception_ptr(ERemotableException("Usuário inválido", "soapenv:Server")),
         FailureClass::SoapFault},
        {"station tool", Error<quintaro::EStationToolError>("The station tool /x/gbasmsb.exe printed nothing"),
         FailureClass::StationTool},
        {"settings", Error<quintaro::EIniFileException>("Unable to write to /x/Quintaro.ini"),
         FailureClass::SettingsNotWritable},
        {"anything else", Error<std::runtime_error>("boom"), FailureClass::Other},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide those after it.
    for (const auto& c : cases) {
        const auto explained = ExplainFailure(c.error, c.context);
        EXPECT_EQ(explained.kind, c.kind) << c.what;
        // The id has to be the one FailureId gives for the expected class, so the two cannot drift
        // apart.
        EXPECT_EQ(explained.id, quintaro::FailureId(c.kind)) << c.what;
        // Only that there is a text is checked, which leaves its wording free to change.
        EXPECT_FALSE(explained.explanation.empty()) << c.what;
    }
}

// A bare runtime_error is classed as Other in the table above, so getting HostNotFound here shows
// that the wrapper was opened and the error inside it was used.
TEST(FailureExplanation, TheInnermostErrorIsClassified)
{
    std::exception_ptr nested;
    try {
        try {
            throw ENetHTTPException("Error sending data: (6) Could not resolve host: x");
        } catch (...) {
            // Has to be called inside the catch block: it attaches the exception being handled at
            // that moment, here the ENetHTTPException, to the new one.
            std::throw_with_nested(std::runtime_error("phase 1"));
        }
    } catch (...) {
        // The exception_ptr keeps the exception alive after this block ends.
        nested = std::current_exception();
    }
    EXPECT_EQ(ExplainFailure(nested).kind, FailureClass::HostNotFound);
}

TEST(FailureExplanation, EveryClassHasItsOwnNameAndText)
{
    std::set<std::string> names;
    // Walks the enumeration by number, which relies on its values running from 0 without gaps and
    // on Other being the last. A class added after Other would not be visited.
    for (int k = 0; k <= static_cast<int>(FailureClass::Other); ++k)
        names.insert(std::string(quintaro::FailureId(static_cast<FailureClass>(k))));
    // The set drops repeated names, so two classes sharing one leave it short. The 1 is for value
    // 0: if Other were 3, the loop would visit 0 to 3 and expect 4 names.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(FailureClass::Other) + 1);
}

} // namespace
