// The diagnosis in words and as JSON, from facts set by hand: each verdict,
// and the lines whose wording depends on what was found.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <functional>
#include <string>

#include "cli/diagnosis_json.h"
#include "cli/diagnosis_text.h"

namespace {

using namespace wsfarmaciapopular;
using namespace std::chrono_literals;
using quintaro::cli::PartLine;
using quintaro::cli::VerdictLines;

// The facts of a diagnosis that got as far as its checks allow.
Diagnosis Reached(bool tls10, bool tls12, bool tls13)
{
    Diagnosis d;
    d.address = "https://autorizador.exemplo/servico";
    d.host = "autorizador.exemplo";
    d.port = 443;
    d.resolution = HostResolution{{"192.0.2.10", "2001:db8::10"}, ""};
    d.proxy = ProxyChoice{};
    d.connection = TcpProbe{true, 21ms, "192.0.2.10:443", ""};
    const bool accepted[] = {tls10, false, tls12, tls13};
    for (std::size_t i = 0; i < 4; ++i) {
        TlsAttempt attempt;
        attempt.version = kProbedTlsVersions[i];
        attempt.accepted = accepted[i];
        attempt.cipher = accepted[i] ? "AES" : "";
        attempt.error = accepted[i] ? "" : "tlsv1 alert protocol version";
        d.tls.push_back(attempt);
    }
    CertificateCheck certificate;
    certificate.seenWith = tls12 ? ProbedTls::TLS12 : ProbedTls::TLS13;
    certificate.facts.subject = "CN=autorizador.exemplo";
    certificate.facts.issuer = "CN=AC Exemplo";
    certificate.facts.chain = ChainCheck::Passed;
    certificate.facts.chainText = "ok";
    certificate.facts.hostMatches = true;
    certificate.daysLeft = 90;
    d.certificate = certificate;
    d.clock = ClockComparison{"Tue, 15 Dec 2026 08:59:48 GMT", 0s};
    d.description = ServiceDescription{true, 200, true, ""};
    return d;
}

std::string Lines(const Diagnosis& d, int signal = 0) { return VerdictLines(d, Judge(d), signal); }

TEST(DiagnosisText, EachVerdictInOneLineThenTheBoxes)
{
    const struct {
        const char* name;
        std::function<Diagnosis()> facts;
        std::string lines;
    } cases[] = {
        {"all good", [] { return Reached(true, true, true); },
         "Veredito: o serviço pode ser alcançado com TLS 1.0 ou TLS 1.2 e o certificado é aceito.\n"
         "Marque: TLS 1.0, TLS 1.2\n"},
        {"all good but the address and the clock",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.description->namesService = false;
             d.clock->skew = -600s;
             return d;
         },
         "Veredito: o serviço pode ser alcançado com TLS 1.2 e o certificado é aceito; mas o endereço não devolveu a "
         "descrição do serviço: confira o endereço; o relógio desta máquina difere 600 s do servidor: confira a data e "
         "a hora.\nMarque: TLS 1.2\n"},
        {"the name not found",
         [] {
             Diagnosis d;
             d.host = "autorizador.exemplo";
             d.resolution = HostResolution{{}, "Name or service not known"};
             d.proxy = ProxyChoice{};
             return d;
         },
         "Veredito: o nome autorizador.exemplo não foi encontrado: confira o endereço e o DNS desta máquina.\n"
         "Marque: nada ainda (as versões de TLS não foram testadas)\n"},
        {"no connection through the proxy",
         [] {
             Diagnosis d = Reached(true, true, true);
             d.proxy = ProxyChoice{"http://proxy:3128", "https_proxy", ""};
             d.connection = TcpProbe{false, 0ms, "", "Connection refused"};
             d.tls.clear();
             return d;
         },
         "Veredito: sem conexão com o proxy http://proxy:3128: confira a rede, o firewall e o proxy.\n"
         "Marque: nada ainda (as versões de TLS não foram testadas)\n"},
        {"no version", [] { return Reached(false, false, false); },
         "Veredito: o servidor não aceitou nenhuma versão de TLS de 1.0 a 1.3.\n"
         "Marque: nenhuma caixa serve (o servidor não aceita TLS 1.0, 1.1 nem 1.2)\n"},
        {"expired, and this machine's clock a day off",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.certificate->facts.chain = ChainCheck::Expired;
             d.certificate->daysLeft = -1;
             d.clock->skew = -86400s;
             return d;
         },
         "Veredito: o certificado do servidor venceu; o relógio desta máquina difere 86400 s do servidor: confira a "
         "data e a hora.\nMarque: TLS 1.2\n"},
        {"not valid yet",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.certificate->facts.chain = ChainCheck::NotYetValid;
             return d;
         },
         "Veredito: o certificado do servidor ainda não vale: confira a data e a hora desta máquina.\n"
         "Marque: TLS 1.2\n"},
        {"refused otherwise",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.certificate->facts.chain = ChainCheck::Failed;
             d.certificate->facts.chainText = "certificate signature failure";
             return d;
         },
         "Veredito: o certificado do servidor não é aceito (certificate signature failure).\nMarque: TLS 1.2\n"},
        {"interrupted",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.interrupted = true;
             return d;
         },
         "Veredito: diagnóstico interrompido por SIGTERM.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lines(c.facts(), SIGTERM), c.lines);
    }
}

TEST(DiagnosisText, LinesSayWhatWasFound)
{
    const struct {
        const char* name;
        std::function<void(Diagnosis&)> change;
        DiagnosisPart part;
        std::string line;
    } cases[] = {
        {"two addresses", [](Diagnosis&) {}, DiagnosisPart::Resolution,
         "1. Resolução do nome autorizador.exemplo: OK, 192.0.2.10, 2001:db8::10\n"},
        {"a proxy that resolves the name",
         [](Diagnosis& d) {
             d.resolution = HostResolution{{}, "Temporary failure in name resolution"};
             d.proxy = ProxyChoice{"http://proxy:3128", "ALL_PROXY", ""};
         },
         DiagnosisPart::Proxy, "2. Proxy: http://proxy:3128 (de ALL_PROXY); o nome é resolvido pelo proxy\n"},
        {"no_proxy", [](Diagnosis& d) { d.proxy = ProxyChoice{"", "", "NO_PROXY"}; }, DiagnosisPart::Proxy,
         "2. Proxy: nenhum (NO_PROXY exclui autorizador.exemplo)\n"},
        {"an empty variable", [](Diagnosis& d) { d.proxy = ProxyChoice{"", "https_proxy", ""}; }, DiagnosisPart::Proxy,
         "2. Proxy: nenhum (https_proxy vazia)\n"},
        {"connected through the proxy",
         [](Diagnosis& d) {
             d.proxy = ProxyChoice{"http://proxy:3128", "https_proxy", ""};
             d.connection->peer = "10.0.0.1:3128";
         },
         DiagnosisPart::Connection, "3. Conexão TCP com o proxy 10.0.0.1:3128: OK em 21 ms\n"},
        {"an IPv6 host refused",
         [](Diagnosis& d) {
             d.host = "2001:db8::10";
             d.connection = TcpProbe{false, 0ms, "", "Connection refused"};
         },
         DiagnosisPart::Connection, "3. Conexão TCP com [2001:db8::10]:443: falhou (Connection refused)\n"},
        {"TLS 1.3 accepted", [](Diagnosis&) {}, DiagnosisPart::Tls,
         "4. TLS 1.3 sozinho: aceito (AES); a janela não tem esta caixa\n"},
        {"a version refused", [](Diagnosis& d) { d.tls.resize(2); }, DiagnosisPart::Tls,
         "4. TLS 1.1 sozinho: recusado (tlsv1 alert protocol version)\n"},
        {"expired a day ago, for another host",
         [](Diagnosis& d) {
             d.certificate->facts.chain = ChainCheck::Expired;
             d.certificate->facts.chainText = "certificate has expired";
             d.certificate->facts.hostMatches = false;
             d.certificate->daysLeft = -1;
         },
         DiagnosisPart::Certificate,
         "5. Certificado: recusado; autoridade confiável: sim; nome autorizador.exemplo: não confere; venceu há 1 dia; "
         "CN=autorizador.exemplo, emitido por CN=AC Exemplo\n"},
        {"not valid yet",
         [](Diagnosis& d) { d.certificate->facts.chain = ChainCheck::NotYetValid; }, DiagnosisPart::Certificate,
         "5. Certificado: recusado; autoridade confiável: sim; nome autorizador.exemplo: confere; ainda não vale; "
         "CN=autorizador.exemplo, emitido por CN=AC Exemplo\n"},
        {"the server's clock behind", [](Diagnosis& d) { d.clock->skew = -42s; }, DiagnosisPart::Clock,
         "6. Relógio do servidor: 42 s atrás desta máquina (Date: Tue, 15 Dec 2026 08:59:48 GMT)\n"},
        {"a date that cannot be read",
         [](Diagnosis& d) { d.clock = ClockComparison{"ontem", std::nullopt}; }, DiagnosisPart::Clock,
         "6. Relógio do servidor: ilegível (Date: ontem)\n"},
        {"no response",
         [](Diagnosis& d) {
             d.clock = ClockComparison{};
             d.description = ServiceDescription{false, 0, false, "Operation timed out"};
         },
         DiagnosisPart::Clock, "6. Relógio do servidor: não comparado (sem resposta)\n"},
        {"no response, the description",
         [](Diagnosis& d) { d.description = ServiceDescription{false, 0, false, "Operation timed out"}; },
         DiagnosisPart::Description, "7. Descrição do serviço (?wsdl): falhou (Operation timed out)\n"},
        {"not found", [](Diagnosis& d) { d.description = ServiceDescription{true, 404, false, ""}; },
         DiagnosisPart::Description, "7. Descrição do serviço (?wsdl): HTTP 404, não nomeia ServicoSolicitacaoWS\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagnosis d = Reached(true, true, true);
        c.change(d);
        EXPECT_EQ(PartLine(d, c.part), c.line);
    }
}

TEST(DiagnosisJson, TlsVersionsNotTriedAreUntestedAndTheCertificateNull)
{
    Diagnosis d = Reached(false, true, false);
    d.tls.resize(2);
    d.certificate.reset();
    d.interrupted = true;
    const DiagnosisVerdict verdict = Judge(d);
    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromStdString(quintaro::cli::DiagnosisJson(d, verdict, "interrompido")))
            .object();
    const QJsonObject tls = json["tls"].toObject();
    EXPECT_EQ(tls["1.0"].toString(), "refused");
    EXPECT_EQ(tls["1.1"].toString(), "refused");
    EXPECT_EQ(tls["1.2"].toString(), "untested");
    EXPECT_EQ(tls["1.3"].toString(), "untested");
    EXPECT_TRUE(json["certificate"].isNull());
    EXPECT_EQ(json["problem"].toString(), "interrupted");
    EXPECT_EQ(json["tcp_ms"].toInt(), 21);
    EXPECT_EQ(json["verdict"].toString(), "interrompido");
}

} // namespace
