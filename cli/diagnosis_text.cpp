#include "cli/diagnosis_text.h"

#include <signal.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "core/diagnosis/service_diagnosis.h"
#include "core/report/addressees.h"
#include "core/report/clock_advice.h"

namespace quintaro::cli {
namespace {

using namespace base;

// A check the diagnosis could not make, said of a masculine or a feminine noun.
constexpr char kUnchecked[] = "não testado";
constexpr char kUncheckedFeminine[] = "não testada";

std::string Join(const std::vector<std::string>& parts, std::string_view separator = ", ")
{
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : std::string(separator)) + part;
    return joined;
}

// "1 dia", "3 dias".
std::string Count(long long count, std::string_view one, std::string_view many)
{
    return std::to_string(count) + " " + std::string(count == 1 || count == -1 ? one : many);
}

std::string Days(long count) { return Count(count, "dia", "dias"); }

constexpr char kNoBoxOption[] = "padrao";

std::string TlsName(tls::Version version) { return std::string(tls::RowOf(version).name); }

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
std::string TlsLabel(tls::Version version) { return "4. " + TlsName(version) + " sozinho: "; }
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
    if (!tls::RowOf(attempt.version).windowBox) line += "; a janela não tem esta caixa";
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
    std::string line = kClockLabel;
    if (*clock.skew == std::chrono::seconds::zero()) line += "igual ao desta máquina";
    else line += ClockDifference(*clock.skew) + (clock.skew->count() > 0 ? " à frente" : " atrás") + " desta máquina";
    return line + " (Date: " + clock.serverDate + ")";
}

std::string DescriptionLine(const Diagnosis& d)
{
    const ServiceDescription& s = *d.description;
    if (!s.answered) return kDescriptionLabel + std::string("falhou (") + s.error + ")";
    const std::string status = "HTTP " + std::to_string(s.status);
    if (s.namesService) return kDescriptionLabel + std::string("OK, ") + status + ", nomeia " + std::string(DescribedServiceName());
    return kDescriptionLabel + status + ", não nomeia " + std::string(DescribedServiceName());
}

std::string SignalName(int signal)
{
    const char* name = sigabbrev_np(signal);
    return name ? "SIG" + std::string(name) : std::to_string(signal);
}

std::string SkewText(std::chrono::seconds skew)
{
    return "o relógio desta máquina difere " + ClockDifference(skew) +
           " do servidor: confira a data e a hora com timedatectl";
}

// "TLS 1.2"; "TLS 1.0, TLS 1.1 ou TLS 1.2".
std::string Alternatives(const std::vector<tls::Version>& versions)
{
    std::vector<std::string> names;
    for (const tls::Version version : versions) names.push_back(TlsName(version));
    if (names.size() < 2) return Join(names);
    const std::string last = names.back();
    names.pop_back();
    return Join(names) + " ou " + last;
}

// The end of the advice for a name or a connection that fails.
std::string ProxyHint()
{
    return "; se a rede da farmácia só sai por um proxy, informe-o na variável https_proxy, na forma "
           "http://host:porta (http://usuario:senha@host:porta se ele pede login). Se o problema continuar, fale com " +
           std::string(kNetworkPeople);
}

// What to do about each thing that can stand in the way, with the facts of
// this diagnosis.
using NextStepText = std::string (*)(const Diagnosis&);
const std::pair<DiagnosisProblem, NextStepText> kNextSteps[] = {
    {DiagnosisProblem::Resolution,
     [](const Diagnosis& d) {
         return "confira se o endereço está certo; se estiver, confira a conexão desta máquina com a rede e o servidor "
                "de nomes (DNS) em /etc/resolv.conf, e teste com \"getent hosts " + d.host +
                "\"" + ProxyHint();
     }},
    {DiagnosisProblem::Connection,
     [](const Diagnosis& d) {
         if (ThroughProxy(d))
             return "o proxy " + d.proxy->proxy + " vem da variável " + d.proxy->variable +
                    ": confira se o endereço e a porta estão certos e se o proxy está funcionando; se esta rede não usa "
                    "proxy, remova a variável (unset " + d.proxy->variable +
                    ", e também onde ela é definida, como /etc/environment ou ~/.profile)";
         return "confira a conexão desta máquina com a rede e se um firewall, nesta máquina ou na rede, bloqueia a "
                "saída para " + HostAndPort(d) + ProxyHint();
     }},
    {DiagnosisProblem::NoTlsVersion,
     [](const Diagnosis&) {
         return "confira se o endereço é mesmo o do serviço (sem --endpoint, o diagnóstico usa o endereço oficial); se "
                "for, o servidor recusa conexões seguras: procure " + std::string(kServiceSupport);
     }},
    {DiagnosisProblem::CertificateUntrusted,
     [](const Diagnosis& d) {
         if (!d.caFile.empty())
             return "o arquivo de --ca-file (" + d.caFile + ") não traz a autoridade que emitiu o certificado do "
                    "servidor (" + d.certificate->facts.issuer + "): indique o arquivo dessa autoridade";
         return "atualize as autoridades certificadoras desta máquina: \"sudo apt install --reinstall "
                "ca-certificates\" e depois \"sudo update-ca-certificates\"; se a rede da farmácia inspeciona HTTPS "
                "com uma autoridade própria, copie o certificado dela (arquivo .crt) para "
                "/usr/local/share/ca-certificates/ e rode \"sudo update-ca-certificates\". Se o problema continuar, "
                "fale com " + std::string(kNetworkPeople);
     }},
    {DiagnosisProblem::CertificateExpired,
     [](const Diagnosis&) {
         return "confira a data e a hora desta máquina com timedatectl; se estiverem erradas, ligue o acerto automático "
                "com \"sudo timedatectl set-ntp true\" (se a rede bloqueia o acerto pela internet, NTP, acerte-as à "
                "mão: " + std::string(kSetClockByHand) + "); se estiverem certas, o certificado do servidor precisa ser "
                "renovado: avise " + std::string(kServiceSupport);
     }},
    {DiagnosisProblem::CertificateNotYetValid,
     [](const Diagnosis&) {
         return std::string("confira a data e a hora desta máquina com timedatectl e ligue o acerto automático com "
                            "\"sudo timedatectl set-ntp true\"; se a rede bloqueia o acerto pela internet (NTP), "
                            "acerte-as à mão: ") + kSetClockByHand;
     }},
    {DiagnosisProblem::CertificateRefused,
     [](const Diagnosis& d) {
         return "o certificado não passou na verificação (" + d.certificate->facts.chainText +
                "): se a rede inspeciona HTTPS, fale com " + std::string(kNetworkPeople) + "; senão, avise " +
                std::string(kServiceSupport);
     }},
    {DiagnosisProblem::CertificateHost,
     [](const Diagnosis& d) {
         return "o nome " + d.host + " pode estar levando a outra máquina: confira se /etc/hosts tem uma linha para ele "
                "e para onde ele aponta (\"getent hosts " + d.host +
                "\"); se a rede desvia as conexões HTTPS (um proxy, um firewall ou um portal de acesso), "
                "fale com " + std::string(kNetworkPeople);
     }},
};

} // namespace

std::string StationLines(const StationCheck& s)
{
    const std::string folders = Join(s.folders);
    if (s.toolPath.empty())
        return std::string("Ferramenta da estação: ") + kStationToolName + " não encontrada (procurada em " +
               (folders.empty() ? std::string("nenhuma pasta") : folders) + ")\n";
    std::string text = "Ferramenta da estação: " + s.toolPath + ", " + ProgramKindText(s.kind) + " (procurada em " +
                       folders + ")\n";
    if (IsWindows(s.kind)) {
        text += "  Wine: " + (s.wineVersion.empty() ? std::string("não encontrado") : s.wineVersion) + "; pasta " +
                s.winePrefix + (s.prefixReady ? " pronta" : " ainda não preparada (é feita no primeiro uso)") + "\n";
    }
    const std::string took = " (em " + std::to_string(s.duration.count()) + " ms)";
    text += s.dna ? "  DNA: " + *s.dna + took + "\n" : "  Sem DNA: " + s.error + took + "\n";
    return text;
}

std::string DiagnosisHeading(const std::string& address) { return "Diagnóstico de " + address + "\n"; }

std::string ClockDifference(std::chrono::seconds difference)
{
    using namespace std::chrono;
    const seconds span = abs(difference);
    if (span < 1min) return Count(span.count(), "segundo", "segundos");
    const minutes inMinutes = round<minutes>(span);
    if (inMinutes < 1h) return Count(inMinutes.count(), "minuto", "minutos");
    if (inMinutes < days(1)) {
        std::string text = Count(duration_cast<hours>(inMinutes).count(), "hora", "horas");
        if (inMinutes % 1h != 0min) text += " e " + Count((inMinutes % 1h).count(), "minuto", "minutos");
        return text;
    }
    const hours inHours = round<hours>(span);
    std::string text = Count(duration_cast<days>(inHours).count(), "dia", "dias");
    if (inHours % days(1) != 0h) text += " e " + Count((inHours % days(1)).count(), "hora", "horas");
    return text;
}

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
    for (std::size_t i = d.tls.size(); i < std::size(tls::kSpokenVersions); ++i)
        lines += TlsLabel(tls::kSpokenVersions[i]) + kUnchecked + "\n";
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
            "o serviço pode ser alcançado com " + Alternatives(verdict.accepted) + " e o certificado é aceito";
        if (!verdict.describesService) text += "; mas o endereço não devolveu a descrição do serviço: confira o endereço";
        return text + notableSkew();
    }
    case DiagnosisProblem::Interrupted: return "diagnóstico interrompido por " + SignalName(signal);
    case DiagnosisProblem::Resolution: return "o nome " + d.host + " não foi encontrado";
    case DiagnosisProblem::Connection:
        return "sem conexão com " + (ThroughProxy(d) ? "o proxy " + d.proxy->proxy : HostAndPort(d));
    case DiagnosisProblem::NoTlsVersion: return "o servidor não aceitou nenhuma versão de TLS de 1.0 a 1.3";
    case DiagnosisProblem::CertificateUntrusted:
        return "o certificado do servidor não é de uma autoridade em que esta máquina confia (" +
               d.certificate->facts.chainText + ")";
    case DiagnosisProblem::CertificateExpired: return "o certificado do servidor venceu" + notableSkew();
    case DiagnosisProblem::CertificateNotYetValid:
        return "o certificado do servidor ainda não vale" + notableSkew();
    case DiagnosisProblem::CertificateRefused:
        return "o certificado do servidor não é aceito (" + d.certificate->facts.chainText + ")";
    case DiagnosisProblem::CertificateHost: break;
    }
    return "o certificado do servidor não foi emitido para " + d.host;
}

std::string NextStep(const Diagnosis& diagnosis, const DiagnosisVerdict& verdict)
{
    for (const auto& [problem, step] : kNextSteps)
        if (problem == verdict.problem) return step(diagnosis);
    return {};
}

std::string TlsOption(const DiagnosisVerdict& verdict)
{
    switch (verdict.advice) {
    case TlsAdvice::TickOne: return std::string(tls::RowOf(verdict.tick).option);
    case TlsAdvice::TickNone: return kNoBoxOption;
    case TlsAdvice::Untested:
    case TlsAdvice::NoneWorks: break;
    }
    return {};
}

std::string VerdictLines(const Diagnosis& diagnosis, const DiagnosisVerdict& verdict, int signal)
{
    std::string lines = "Veredito: " + VerdictText(diagnosis, verdict, signal) + ".\n";
    // An interrupted diagnosis has not tried every version.
    if (verdict.problem == DiagnosisProblem::Interrupted) return lines;
    if (const std::string step = NextStep(diagnosis, verdict); !step.empty()) lines += "Próximo passo: " + step + ".\n";
    switch (verdict.advice) {
    case TlsAdvice::Untested: return lines + "Marque: nada ainda (as versões de TLS não foram testadas)\n";
    case TlsAdvice::NoneWorks:
        return lines + "Marque: nenhuma caixa serve (o servidor não aceita TLS 1.0, 1.1, 1.2 nem 1.3)\n";
    case TlsAdvice::TickOne:
        return lines + "Marque: só a caixa " + TlsName(verdict.tick) + " (no terminal: --tls " + TlsOption(verdict) +
               ")\n";
    case TlsAdvice::TickNone: break;
    }
    return lines + "Marque: nenhuma caixa (desmarque todas: a janela deixa então a escolha à biblioteca TLS, que "
                   "oferece TLS 1.2 e 1.3; no terminal: --tls " + kNoBoxOption + ")\n";
}

} // namespace quintaro::cli
