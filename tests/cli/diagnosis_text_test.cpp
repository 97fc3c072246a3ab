// The diagnosis in words and as JSON, from facts set by hand: each verdict,
// and the lines whose wording depends on what was found.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "cli/diagnosis_json.h"
#include "cli/diagnosis_text.h"

namespace {

using namespace base;
using quintaro::DiagnosisVerdict;
using quintaro::Judge;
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
        attempt.version = tls::kSpokenVersions[i];
        attempt.accepted = accepted[i];
        attempt.cipher = accepted[i] ? "AES" : "";
        attempt.error = accepted[i] ? "" : "tlsv1 alert protocol version";
        d.tls.push_back(attempt);
    }
    CertificateCheck certificate;
    certificate.seenWith = tls12 ? tls::Version::TLS12 : tls::Version::TLS13;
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

// The verdict's line, the next step's (when there is one) and the box's.
std::string Lines(const Diagnosis& d, int signal = 0) { return VerdictLines(d, Judge(d), signal); }

TEST(DiagnosisText, EachVerdictThenItsNextStepThenTheBox)
{
    const struct {
        const char* name;
        std::function<Diagnosis()> facts;
        std::string verdict;
        // What the next step must name; none: no next step.
        std::vector<std::string> stepNames;
        std::string box;
    } cases[] = {
        {"all good: the highest box", [] { return Reached(true, true, true); },
         "Veredito: o serviço pode ser alcançado com TLS 1.0, TLS 1.2 ou TLS 1.3 e o certificado é aceito.\n", {},
         "Marque: só a caixa TLS 1.2 (no terminal: --tls 1.2)\n"},
        {"all good with TLS 1.3 alone: no box", [] { return Reached(false, false, true); },
         "Veredito: o serviço pode ser alcançado com TLS 1.3 e o certificado é aceito.\n", {},
         "Marque: nenhuma caixa (desmarque todas: a janela deixa então a escolha à biblioteca TLS, que oferece TLS 1.2 "
         "e 1.3; no terminal: --tls padrao)\n"},
        {"all good with TLS 1.0 alone", [] { return Reached(true, false, false); },
         "Veredito: o serviço pode ser alcançado com TLS 1.0 e o certificado é aceito.\n", {},
         "Marque: só a caixa TLS 1.0 (no terminal: --tls 1.0)\n"},
        {"all good but the address and the clock",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.description->namesService = false;
             d.clock->skew = -600s;
             return d;
         },
         "Veredito: o serviço pode ser alcançado com TLS 1.2 e o certificado é aceito; mas o endereço não devolveu a "
         "descrição do serviço: confira o endereço; o relógio desta máquina difere 10 minutos do servidor: confira a "
         "data e a hora com timedatectl.\n",
         {}, "Marque: só a caixa TLS 1.2 (no terminal: --tls 1.2)\n"},
        {"the name not found",
         [] {
             Diagnosis d;
             d.host = "autorizador.exemplo";
             d.resolution = HostResolution{{}, "Name or service not known"};
             d.proxy = ProxyChoice{};
             return d;
         },
         "Veredito: o nome autorizador.exemplo não foi encontrado.\n",
         {"/etc/resolv.conf", "getent hosts autorizador.exemplo", "https_proxy, na forma http://host:porta",
          "http://usuario:senha@host:porta", "quem cuida da rede da farmácia"},
         "Marque: nada ainda (as versões de TLS não foram testadas)\n"},
        {"no connection",
         [] {
             Diagnosis d = Reached(true, true, true);
             d.connection = TcpProbe{false, 0ms, "", "Connection refused"};
             d.tls.clear();
             return d;
         },
         "Veredito: sem conexão com autorizador.exemplo:443.\n", {"firewall", "autorizador.exemplo:443", "quem cuida da rede da farmácia"},
         "Marque: nada ainda (as versões de TLS não foram testadas)\n"},
        {"no connection through the proxy",
         [] {
             Diagnosis d = Reached(true, true, true);
             d.proxy = ProxyChoice{"http://proxy:3128", "https_proxy", ""};
             d.connection = TcpProbe{false, 0ms, "", "Connection refused"};
             d.tls.clear();
             return d;
         },
         "Veredito: sem conexão com o proxy http://proxy:3128.\n",
         {"o proxy http://proxy:3128 vem da variável https_proxy", "unset https_proxy"},
         "Marque: nada ainda (as versões de TLS não foram testadas)\n"},
        {"no version", [] { return Reached(false, false, false); },
         "Veredito: o servidor não aceitou nenhuma versão de TLS de 1.0 a 1.3.\n", {"suporte do serviço Farmácia Popular"},
         "Marque: nenhuma caixa serve (o servidor não aceita TLS 1.0, 1.1, 1.2 nem 1.3)\n"},
        {"no authority this machine trusts",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.certificate->facts.chain = ChainCheck::NoTrustedIssuer;
             d.certificate->facts.chainText = "unable to get local issuer certificate";
             return d;
         },
         "Veredito: o certificado do servidor não é de uma autoridade em que esta máquina confia (unable to get local "
         "issuer certificate).\n",
         {"sudo update-ca-certificates", "ca-certificates", "/usr/local/share/ca-certificates/",
          "quem cuida da rede da farmácia"},
         "Marque: só a caixa TLS 1.2 (no terminal: --tls 1.2)\n"},
        {"no authority in the given CA file",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.caFile = "/tmp/ac.pem";
             d.certificate->facts.chain = ChainCheck::NoTrustedIssuer;
             d.certificate->facts.chainText = "self-signed certificate";
             return d;
         },
         "Veredito: o certificado do servidor não é de uma autoridade em que esta máquina confia (self-signed "
         "certificate).\n",
         {"--ca-file (/tmp/ac.pem)", "CN=AC Exemplo"}, "Marque: só a caixa TLS 1.2 (no terminal: --tls 1.2)\n"},
        {"expired, and this machine's clock a day off",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.certificate->facts.chain = ChainCheck::Expired;
             d.certificate->daysLeft = -1;
             d.clock->skew = -86400s;
             return d;
         },
         "Veredito: o certificado do servidor venceu; o relógio desta máquina difere 1 dia do servidor: confira a data "
         "e a hora com timedatectl.\n",
         {"timedatectl", "sudo timedatectl set-ntp true", "sudo timedatectl set-time 'AAAA-MM-DD HH:MM:SS'",
          "suporte do serviço Farmácia Popular"},
         "Marque: só a caixa TLS 1.2 (no terminal: --tls 1.2)\n"},
        {"not valid yet",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.certificate->facts.chain = ChainCheck::NotYetValid;
             return d;
         },
         "Veredito: o certificado do servidor ainda não vale.\n",
         {"sudo timedatectl set-ntp true", "sudo timedatectl set-ntp false"},
         "Marque: só a caixa TLS 1.2 (no terminal: --tls 1.2)\n"},
        {"refused otherwise",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.certificate->facts.chain = ChainCheck::Failed;
             d.certificate->facts.chainText = "certificate signature failure";
             return d;
         },
         "Veredito: o certificado do servidor não é aceito (certificate signature failure).\n",
         {"(certificate signature failure)", "inspeciona HTTPS", "suporte do serviço Farmácia Popular"},
         "Marque: só a caixa TLS 1.2 (no terminal: --tls 1.2)\n"},
        {"issued for another host",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.certificate->facts.hostMatches = false;
             return d;
         },
         "Veredito: o certificado do servidor não foi emitido para autorizador.exemplo.\n",
         {"/etc/hosts", "getent hosts autorizador.exemplo"}, "Marque: só a caixa TLS 1.2 (no terminal: --tls 1.2)\n"},
        {"interrupted",
         [] {
             Diagnosis d = Reached(false, true, false);
             d.interrupted = true;
             return d;
         },
         "Veredito: diagnóstico interrompido por SIGTERM.\n", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagnosis d = c.facts();
        const std::string step = quintaro::cli::NextStep(d, Judge(d));
        for (const std::string& name : c.stepNames) EXPECT_THAT(step, testing::HasSubstr(name));
        EXPECT_EQ(step.empty(), c.stepNames.empty()) << step;
        EXPECT_EQ(Lines(d, SIGTERM), c.verdict + (step.empty() ? "" : "Próximo passo: " + step + ".\n") + c.box);
    }
}

TEST(DiagnosisText, ClockDifferencesInTheUnitThatFits)
{
    const struct {
        std::chrono::seconds difference;
        const char* text;
    } cases[] = {
        {1s, "1 segundo"},
        {-42s, "42 segundos"},
        {59s, "59 segundos"},
        {60s, "1 minuto"},
        {89s, "1 minuto"},
        {-600s, "10 minutos"},
        // The Date header has whole seconds, read a moment late: an hour stays an hour.
        {3599s, "1 hora"},
        {3601s, "1 hora"},
        {5400s, "1 hora e 30 minutos"},
        {-7200s, "2 horas"},
        {86399s, "1 dia"},
        {-86400s, "1 dia"},
        {2 * 86400s + 3 * 3600s, "2 dias e 3 horas"},
        {400 * 86400s, "400 dias"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difference.count());
        EXPECT_EQ(quintaro::cli::ClockDifference(c.difference), c.text);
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
         "6. Relógio do servidor: 42 segundos atrás desta máquina (Date: Tue, 15 Dec 2026 08:59:48 GMT)\n"},
        {"the server's clock hours ahead", [](Diagnosis& d) { d.clock->skew = 10800s; }, DiagnosisPart::Clock,
         "6. Relógio do servidor: 3 horas à frente desta máquina (Date: Tue, 15 Dec 2026 08:59:48 GMT)\n"},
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

TEST(DiagnosisJson, TheBoxTheTerminalsOptionAndTheNextStep)
{
    const auto json = [](const Diagnosis& d) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(quintaro::cli::DiagnosisJson(d, Judge(d), "")))
            .object();
    };
    const QJsonObject onlyTls13 = json(Reached(false, false, true));
    EXPECT_TRUE(onlyTls13["problem"].isNull());
    EXPECT_TRUE(onlyTls13["tick"].toArray().isEmpty());
    EXPECT_EQ(onlyTls13["tls_option"].toString(), "padrao");
    EXPECT_TRUE(onlyTls13["next_step"].isNull());

    Diagnosis expired = Reached(true, true, true);
    expired.certificate->facts.chain = ChainCheck::Expired;
    const QJsonObject tickOne = json(expired);
    EXPECT_EQ(tickOne["problem"].toString(), "certificate_expired");
    EXPECT_EQ(tickOne["tick"].toArray(), QJsonArray({"1.2"}));
    EXPECT_EQ(tickOne["tls_option"].toString(), "1.2");
    EXPECT_EQ(tickOne["next_step"].toString().toStdString(), quintaro::cli::NextStep(expired, Judge(expired)));

    const QJsonObject none = json(Reached(false, false, false));
    EXPECT_TRUE(none["tls_option"].isNull());
    EXPECT_TRUE(none["tick"].toArray().isEmpty());
}

} // namespace
