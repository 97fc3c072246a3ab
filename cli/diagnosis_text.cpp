#include "cli/diagnosis_text.h"

#include <signal.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace quintaro::cli {
namespace {

using namespace wsfarmaciapopular;

// A check the diagnosis could not make, said of a masculine or a feminine noun.
constexpr char kUnchecked[] = "não testado";
constexpr char kUncheckedFeminine[] = "não testada";

std::string Join(const std::vector<std::string>& parts, std::string_view separator = ", ")
{
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : std::string(separator)) + part;
    return joined;
}

std::string Days(long count)
{
    return std::to_string(count) + (count == 1 || count == -1 ? " dia" : " dias");
}

std::string TlsName(ProbedTls version) { return "TLS " + std::string(VersionNumber(version)); }

bool ThroughProxy(const Diagnosis& d) { return d.proxy && !d.proxy->proxy.empty(); }

std::string HostAndPort(const Diagnosis& d)
{
    const bool ipv6 = d.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + d.host + "]" : d.host) + ":" + std::to_string(d.port);
}

// The labels of the checks, numbered in their order.
std::string ResolutionLabel(const Diagnosis& d) { return "1. Resolução do nome " + d.host + ": "; }
constexpr char kProxyLabel[] = "2. Proxy: ";
constexpr char kConnectionLabel[] = "3. Conexão TCP";
std::string TlsLabel(ProbedTls version) { return "4. " + TlsName(version) + " sozinho: "; }
constexpr char kCertificateLabel[] = "5. Certificado: ";
constexpr char kClockLabel[] = "6. Relógio do servidor: ";
constexpr char kDescriptionLabel[] = "7. Descrição do serviço (?wsdl): ";

std::string ResolutionLine(const Diagnosis& d)
{
    const HostResolution& r = *d.resolution;
    if (r.addresses.empty()) return ResolutionLabel(d) + "falhou (" + r.error + ")";
    return ResolutionLabel(d) + "OK, " + Join(r.addresses);
}

std::string ProxyLine(const Diagnosis& d)
{
    const ProxyChoice& p = *d.proxy;
    if (!p.proxy.empty()) {
        std::string line = kProxyLabel + p.proxy + " (de " + p.variable + ")";
        if (d.resolution && d.resolution->addresses.empty()) line += "; o nome é resolvido pelo proxy";
        return line;
    }
    if (!p.excludedBy.empty()) return kProxyLabel + std::string("nenhum (") + p.excludedBy + " exclui " + d.host + ")";
    if (!p.variable.empty()) return kProxyLabel + std::string("nenhum (") + p.variable + " vazia)";
    return kProxyLabel + std::string("nenhum");
}

std::string ConnectionLine(const Diagnosis& d)
{
    const TcpProbe& c = *d.connection;
    const std::string to = ThroughProxy(d) ? " com o proxy " : " com ";
    if (!c.connected)
        return kConnectionLabel + to + (ThroughProxy(d) ? d.proxy->proxy : HostAndPort(d)) + ": falhou (" + c.error +
               ")";
    return kConnectionLabel + to + c.peer + ": OK em " + std::to_string(c.time.count()) + " ms";
}

std::string TlsLine(const TlsAttempt& attempt)
{
    if (!attempt.accepted) return TlsLabel(attempt.version) + "recusado (" + attempt.error + ")";
    std::string line = TlsLabel(attempt.version) + "aceito (" + attempt.cipher + ")";
    if (!WindowOffers(attempt.version)) line += "; a janela não tem esta caixa";
    return line;
}

std::string CertificateLine(const Diagnosis& d)
{
    const CertificateCheck& c = *d.certificate;
    std::vector<std::string> facts;
    facts.push_back(c.Acceptable() ? "aceito" : "recusado");
    facts.push_back("autoridade confiável: " + (c.Trusted() ? std::string("sim") : "não (" + c.facts.chainText + ")"));
    facts.push_back("nome " + d.host + ": " + (c.facts.hostMatches ? "confere" : "não confere"));
    if (c.facts.chain == ChainCheck::NotYetValid) facts.push_back("ainda não vale");
    else if (!c.daysLeft) facts.push_back("validade desconhecida");
    else if (*c.daysLeft < 0) facts.push_back("venceu há " + Days(-*c.daysLeft));
    else facts.push_back("vence em " + Days(*c.daysLeft));
    facts.push_back(c.facts.subject + ", emitido por " + c.facts.issuer);
    return kCertificateLabel + Join(facts, "; ");
}

std::string ClockLine(const Diagnosis& d)
{
    const ClockComparison& clock = *d.clock;
    if (d.description && !d.description->answered) return kClockLabel + std::string("não comparado (sem resposta)");
    if (clock.serverDate.empty()) return kClockLabel + std::string("não informado (a resposta não trouxe Date)");
    if (!clock.skew) return kClockLabel + std::string("ilegível (Date: ") + clock.serverDate + ")";
    const long long seconds = clock.skew->count();
    std::string line = kClockLabel;
    if (seconds == 0) line += "igual ao desta máquina";
    else line += std::to_string(seconds > 0 ? seconds : -seconds) + " s " + (seconds > 0 ? "à frente" : "atrás") +
                 " desta máquina";
    return line + " (Date: " + clock.serverDate + ")";
}

std::string DescriptionLine(const Diagnosis& d)
{
    const ServiceDescription& s = *d.description;
    if (!s.answered) return kDescriptionLabel + std::string("falhou (") + s.error + ")";
    const std::string status = "HTTP " + std::to_string(s.status);
    if (s.namesService) return kDescriptionLabel + std::string("OK, ") + status + ", nomeia " + std::string(kServiceName);
    return kDescriptionLabel + status + ", não nomeia " + std::string(kServiceName);
}

std::string SignalName(int signal)
{
    const char* name = sigabbrev_np(signal);
    return name ? "SIG" + std::string(name) : std::to_string(signal);
}

std::string SkewText(std::chrono::seconds skew)
{
    return "o relógio desta máquina difere " + std::to_string(std::chrono::abs(skew).count()) +
           " s do servidor: confira a data e a hora";
}

// "TLS 1.1, TLS 1.2"; as alternatives, "TLS 1.0, TLS 1.1 ou TLS 1.2".
std::string TickText(const std::vector<ProbedTls>& tick, bool asAlternatives = false)
{
    std::vector<std::string> names;
    for (const ProbedTls version : tick) names.push_back(TlsName(version));
    if (!asAlternatives || names.size() < 2) return Join(names);
    const std::string last = names.back();
    names.pop_back();
    return Join(names) + " ou " + last;
}

} // namespace

std::string DiagnosisHeading(const std::string& address) { return "Diagnóstico de " + address + "\n"; }

std::string PartLine(const Diagnosis& diagnosis, DiagnosisPart part)
{
    switch (part) {
    case DiagnosisPart::Resolution: return ResolutionLine(diagnosis) + "\n";
    case DiagnosisPart::Proxy: return ProxyLine(diagnosis) + "\n";
    case DiagnosisPart::Connection: return ConnectionLine(diagnosis) + "\n";
    case DiagnosisPart::Tls: return TlsLine(diagnosis.tls.back()) + "\n";
    case DiagnosisPart::Certificate: return CertificateLine(diagnosis) + "\n";
    case DiagnosisPart::Clock: return ClockLine(diagnosis) + "\n";
    case DiagnosisPart::Description: break;
    }
    return DescriptionLine(diagnosis) + "\n";
}

std::string UncheckedLines(const Diagnosis& d)
{
    if (d.interrupted) return {};
    std::string lines;
    if (!d.connection) lines += kConnectionLabel + std::string(": ") + kUncheckedFeminine + "\n";
    for (std::size_t i = d.tls.size(); i < std::size(kProbedTlsVersions); ++i)
        lines += TlsLabel(kProbedTlsVersions[i]) + kUnchecked + "\n";
    if (!d.certificate) lines += kCertificateLabel + std::string(kUnchecked) + "\n";
    if (!d.clock) lines += kClockLabel + std::string(kUnchecked) + "\n";
    if (!d.description) lines += kDescriptionLabel + std::string(kUncheckedFeminine) + "\n";
    return lines;
}

std::string VerdictText(const Diagnosis& d, const DiagnosisVerdict& verdict, int signal)
{
    const auto notableSkew = [&verdict] {
        return verdict.notableClockSkew ? "; " + SkewText(*verdict.notableClockSkew) : std::string();
    };
    switch (verdict.problem) {
    case DiagnosisProblem::None: {
        std::string text =
            "o serviço pode ser alcançado com " + TickText(verdict.tick, true) + " e o certificado é aceito";
        if (!verdict.describesService) text += "; mas o endereço não devolveu a descrição do serviço: confira o endereço";
        return text + notableSkew();
    }
    case DiagnosisProblem::Interrupted: return "diagnóstico interrompido por " + SignalName(signal);
    case DiagnosisProblem::Resolution:
        return "o nome " + d.host + " não foi encontrado: confira o endereço e o DNS desta máquina";
    case DiagnosisProblem::Connection:
        return "sem conexão com " + (ThroughProxy(d) ? "o proxy " + d.proxy->proxy : HostAndPort(d)) +
               ": confira a rede, o firewall e o proxy";
    case DiagnosisProblem::NoTlsVersion: return "o servidor não aceitou nenhuma versão de TLS de 1.0 a 1.3";
    case DiagnosisProblem::OnlyTls13: return "o servidor só aceita TLS 1.3, que a janela não oferece";
    case DiagnosisProblem::CertificateUntrusted:
        return "o certificado do servidor não é de uma autoridade em que esta máquina confia (" +
               d.certificate->facts.chainText + ")";
    case DiagnosisProblem::CertificateExpired: return "o certificado do servidor venceu" + notableSkew();
    case DiagnosisProblem::CertificateNotYetValid:
        return "o certificado do servidor ainda não vale: confira a data e a hora desta máquina" + notableSkew();
    case DiagnosisProblem::CertificateRefused:
        return "o certificado do servidor não é aceito (" + d.certificate->facts.chainText + ")";
    case DiagnosisProblem::CertificateHost: break;
    }
    return "o certificado do servidor não foi emitido para " + d.host;
}

std::string VerdictLines(const Diagnosis& diagnosis, const DiagnosisVerdict& verdict, int signal)
{
    std::string lines = "Veredito: " + VerdictText(diagnosis, verdict, signal) + ".\n";
    // An interrupted diagnosis has not tried every version.
    if (verdict.problem == DiagnosisProblem::Interrupted) return lines;
    if (diagnosis.tls.size() < std::size(kProbedTlsVersions))
        return lines + "Marque: nada ainda (as versões de TLS não foram testadas)\n";
    if (verdict.tick.empty()) return lines + "Marque: nenhuma caixa serve (o servidor não aceita TLS 1.0, 1.1 nem 1.2)\n";
    return lines + "Marque: " + TickText(verdict.tick) + "\n";
}

} // namespace quintaro::cli
