#include "core/report/failure_explanation.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>

#include "core/report/addressees.h"
#include "core/report/clock_advice.h"
#include "core/settings/ini_file.h"
#include "core/secrets/password_key.h"
#include "core/run/phases.h"
#include "core/run/station_tool.h"
#include "authorizer/errors.h"

namespace quintaro {
namespace {

using base::CertificateProblem;
using base::ReplyProblem;
using base::SetupProblem;
using base::TransportFacts;
using base::TransportStage;

constexpr char kDiagnose[] = "\"quintaro-cli diagnose\"";

// The facts of the error that ended the run, by the kind of error it is.
struct Known {
    enum class Kind {
        Transport, Fault, ReplyUnreadable, BadNumber, BadDate, NoRecord, StationTool, Settings, PasswordKey, Other
    } kind = Kind::Other;
    TransportFacts transport;
    StationToolFacts station;
    KeyProblem key = KeyProblem::Unreadable;
    std::string path;       // the settings file or the key
    std::string faultCode;  // a SOAP fault's own code
    std::string field;      // a reply's field that holds no value of its type
    std::string found;      // and what it holds
};

// The innermost of nested errors: the one that says what happened.
std::exception_ptr Innermost(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            return Innermost(std::current_exception());
        }
    } catch (...) {
    }
    return error;
}

Known FactsOf(const std::exception_ptr& error)
{
    Known known;
    if (const auto call = authorizer::CallFailureOf(error)) {
        switch (call->kind) {
        case authorizer::CallFailure::Kind::Transport:
            known.kind = Known::Kind::Transport;
            known.transport = call->transport;
            break;
        case authorizer::CallFailure::Kind::Fault:
            known.kind = Known::Kind::Fault;
            known.faultCode = call->faultCode;
            break;
        case authorizer::CallFailure::Kind::ReplyUnreadable: known.kind = Known::Kind::ReplyUnreadable; break;
        case authorizer::CallFailure::Kind::BadNumber: known.kind = Known::Kind::BadNumber; break;
        case authorizer::CallFailure::Kind::BadDate: known.kind = Known::Kind::BadDate; break;
        }
        known.field = call->field;
        known.found = call->found;
        return known;
    }
    try {
        std::rethrow_exception(error);
    } catch (const StationToolError& e) {
        known.kind = Known::Kind::StationTool;
        known.station = e.Facts();
    } catch (const IniFileError& e) {
        known.kind = Known::Kind::Settings;
        known.path = e.Path();
    } catch (const PasswordKeyError& e) {
        known.kind = Known::Kind::PasswordKey;
        known.key = e.Problem();
        known.path = e.Path();
    } catch (const NoReplyRecordError&) {
        known.kind = Known::Kind::NoRecord;
    } catch (...) {
    }
    return known;
}

FailureClass CertificateClass(CertificateProblem problem)
{
    switch (problem) {
    case CertificateProblem::Expired: return FailureClass::CertificateExpired;
    case CertificateProblem::NotYetValid: return FailureClass::CertificateNotYetValid;
    case CertificateProblem::OtherName: return FailureClass::CertificateWrongName;
    case CertificateProblem::None:
    case CertificateProblem::Untrusted:
    case CertificateProblem::SelfSigned:
    case CertificateProblem::Other: break;
    }
    return FailureClass::CertificateUntrusted;
}

FailureClass TransportClass(const TransportFacts& facts)
{
    if (facts.timedOut) return FailureClass::TimedOut;
    switch (facts.stage) {
    case TransportStage::Setup:
        return facts.setup == SetupProblem::NoTlsVersionToOffer ? FailureClass::NoTlsVersionToOffer
                                                                 : FailureClass::LocalSetup;
    case TransportStage::NameResolution: return FailureClass::HostNotFound;
    case TransportStage::Connect: return FailureClass::ConnectionRefused;
    case TransportStage::Proxy: return FailureClass::ProxyFailure;
    case TransportStage::TlsHandshake:
        return facts.versionRefused ? FailureClass::TlsVersionRefused : FailureClass::TlsHandshakeFailed;
    case TransportStage::CertificateCheck: return CertificateClass(facts.certificate);
    case TransportStage::Send: return FailureClass::ConnectionLost;
    case TransportStage::Receive: break;
    }
    switch (facts.reply) {
    case ReplyProblem::None: return FailureClass::ConnectionLost;
    case ReplyProblem::ErrorStatus:
        // The service sends its own faults with status 500.
        return facts.faultString.empty() ? FailureClass::HttpErrorStatus : FailureClass::SoapFault;
    case ReplyProblem::TooManyRedirections: return FailureClass::HttpErrorStatus;
    case ReplyProblem::Empty:
    case ReplyProblem::NotXmlContentType:
    case ReplyProblem::TooLarge:
    case ReplyProblem::HeaderTooLong: break;
    }
    return FailureClass::ReplyNotSoap;
}

FailureClass Classify(const Known& known)
{
    switch (known.kind) {
    case Known::Kind::Transport: return TransportClass(known.transport);
    case Known::Kind::Fault: return FailureClass::SoapFault;
    case Known::Kind::ReplyUnreadable: return FailureClass::ReplyNotSoap;
    case Known::Kind::BadNumber: return FailureClass::ReplyBadNumber;
    case Known::Kind::BadDate: return FailureClass::ReplyBadDate;
    case Known::Kind::NoRecord: return FailureClass::NoReplyRecord;
    case Known::Kind::StationTool: return FailureClass::StationTool;
    case Known::Kind::Settings: return FailureClass::SettingsNotWritable;
    case Known::Kind::PasswordKey: return FailureClass::PasswordKey;
    case Known::Kind::Other: break;
    }
    return FailureClass::Other;
}

// Pieces the explanations share.

bool Local(const ExplanationContext& c) { return c.environment == Environment::Local; }

// Which of a local stand-in's rules answered: a line of its scenario, or
// its contract's.
std::string LocalRule(const ExplanationContext& c)
{
    if (c.scenarioLine > 0)
        return ", como manda a linha " + std::to_string(c.scenarioLine) + " do cenário dele (--cenario)";
    return ", por uma das regras do contrato que ele verifica (quintaro-cli autorizador --codigos)";
}

// What a local trial's answer proves, and what it does not.
std::string LocalTrialNote(const std::string& answer)
{
    return " Nada foi enviado ao serviço Farmácia Popular: um teste local mostra o que o programa faz com " + answer +
           ", não se a farmácia está pronta para o serviço.";
}

// Whom the operator turns to when the side that answered is at fault: in a
// local trial that is the program's own stand-in.
std::string ServiceSupport(const ExplanationContext& c)
{
    return Local(c) ? std::string(kSupplier) : std::string(kServiceSupport);
}
std::string ToServiceSupport(const ExplanationContext& c)
{
    return Local(c) ? "a " + std::string(kSupplier) : std::string(kToServiceSupport);
}

std::string ServerName(const TransportFacts& facts)
{
    if (!facts.host.empty()) return facts.host;
    return facts.address.empty() ? std::string("o servidor") : facts.address;
}

std::string ViaProxy(const TransportFacts& facts)
{
    if (facts.proxy.address.empty()) return {};
    return " A conexão passou pelo proxy " + facts.proxy.address + ", definido na variável de ambiente " +
           facts.proxy.variable + ".";
}

std::string OfferedVersions(const ExplanationContext& context)
{
    if (context.phase != 1) return "todas as versões que a biblioteca TLS desta máquina suporta, TLS 1.3 incluída";
    return context.phaseOneVersions.empty() ? "as versões padrão da biblioteca TLS, sem nenhuma caixa marcada"
                                            : context.phaseOneVersions;
}

// How the operator changes the versions of phase 1 in this front end.
std::string ChangeVersions(const ExplanationContext& context)
{
    if (context.frontEnd == FrontEnd::Terminal)
        return "rode o teste de novo com a opção --tls e as versões que o servidor aceita, por exemplo --tls 1.2 "
               "(ela vale só para a fase 1), ou com --tls padrao para oferecer as versões padrão da biblioteca TLS";
    return "marque na janela as caixas das versões que o servidor aceita (as caixas de TLS valem só para a fase 1), "
           "ou desmarque todas para oferecer as versões padrão da biblioteca TLS, e rode o teste de novo";
}

std::string CheckClock()
{
    return " Confira a data, a hora e o fuso desta máquina com o comando \"timedatectl\": a linha \"System clock "
           "synchronized\" deve dizer \"yes\"; para acertar o relógio pela internet, rode \"sudo timedatectl "
           "set-ntp true\". Se a rede bloqueia o acerto pela internet (NTP), acerte-o à mão: " +
           std::string(kSetClockByHand) + ".";
}

std::string Folder(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// The explanations, one per class.

std::string TlsVersionRefusedText(const Known& k, const ExplanationContext& c)
{
    std::string text = "O servidor " + ServerName(k.transport) +
                       " não aceitou nenhuma das versões de TLS oferecidas na fase " + std::to_string(c.phase) +
                       " (" + OfferedVersions(c) + ").";
    if (c.phase == 1)
        return text + " Veja quais versões ele aceita com " + kDiagnose + "; depois " + ChangeVersions(c) + ".";
    return text + " As caixas de TLS e a opção --tls não mudam as fases 2 a 4. Rode " + kDiagnose +
           " para ver o que o servidor aceita; se ele não aceitar nenhuma versão, um proxy, firewall ou antivírus "
           "que inspeciona HTTPS pode estar no caminho: fale com " + kNetworkPeople + " ou com " + ServiceSupport(c) +
           "." + ViaProxy(k.transport);
}

std::string NoTlsVersionText(const Known&, const ExplanationContext& c)
{
    if (c.frontEnd == FrontEnd::Terminal)
        return "A opção --tls pediu só SSL 2.0 ou SSL 3.0, versões que a biblioteca TLS desta máquina não oferece "
               "mais; nada foi enviado. Rode o teste de novo com uma versão TLS, por exemplo --tls 1.2, ou com --tls "
               "padrao; " + std::string(kDiagnose) + " mostra quais versões o servidor aceita.";
    return "Só estão marcadas as caixas SSL 2.0 ou SSL 3.0, versões que a biblioteca TLS desta máquina não oferece "
           "mais; nada foi enviado. Marque uma caixa TLS (ou desmarque todas, para as versões padrão da biblioteca "
           "TLS) e rode o teste de novo; " + std::string(kDiagnose) + " mostra quais versões o servidor aceita.";
}

std::string TlsHandshakeText(const Known& k, const ExplanationContext&)
{
    return "A conexão segura (TLS) com " + ServerName(k.transport) +
           " não pôde ser estabelecida, por um motivo que não é a versão de TLS (veja o erro acima). Rode " +
           kDiagnose + " para ver o que o servidor aceita. Se de outra rede a conexão funciona, um antivírus, "
           "firewall ou proxy desta rede pode estar interferindo nas conexões HTTPS: fale com " + kNetworkPeople +
           "." + ViaProxy(k.transport);
}

std::string CertificateUntrustedText(const Known& k, const ExplanationContext&)
{
    std::string text;
    switch (k.transport.certificate) {
    case CertificateProblem::SelfSigned:
        text = "O certificado do servidor " + ServerName(k.transport) +
               " é autoassinado: nenhuma autoridade em que esta máquina confia o garante.";
        break;
    case CertificateProblem::Other:
        text = "O certificado do servidor " + ServerName(k.transport) +
               " não foi aceito na verificação (o motivo está no registro do teste).";
        break;
    default:
        text = "O certificado do servidor " + ServerName(k.transport) +
               " não foi emitido por uma autoridade em que esta máquina confia.";
        break;
    }
    return text +
           " Atualize os certificados do sistema com \"sudo apt install --reinstall ca-certificates\" seguido de "
           "\"sudo update-ca-certificates\" e rode o teste de novo. Se a rede usa um proxy ou antivírus que "
           "inspeciona HTTPS (ele troca o certificado do servidor pelo seu), peça a " + kNetworkPeople +
           " que libere o endereço " + ServerName(k.transport) + "." + ViaProxy(k.transport);
}

std::string CertificateExpiredText(const Known& k, const ExplanationContext& c)
{
    return "O certificado do servidor " + ServerName(k.transport) +
           " está vencido, ou o relógio desta máquina está adiantado." + CheckClock() +
           " Se o relógio estiver certo, o certificado do serviço venceu: avise " + ServiceSupport(c) + ".";
}

std::string CertificateNotYetValidText(const Known& k, const ExplanationContext& c)
{
    return "O certificado do servidor " + ServerName(k.transport) +
           " ainda não vale, o que quase sempre quer dizer que o relógio desta máquina está atrasado." + CheckClock() +
           " Se o relógio estiver certo, avise " + ServiceSupport(c) + ".";
}

std::string CertificateWrongNameText(const Known& k, const ExplanationContext&)
{
    const std::string host = ServerName(k.transport);
    return "O certificado recebido foi emitido para outro nome, não para " + host +
           ": esta máquina pode estar chegando a outro servidor. Confira se o arquivo /etc/hosts tem uma linha para " +
           host + " (ela deve sair) e se a rede (DNS, proxy ou portal de acesso) não desvia a conexão; " + kDiagnose +
           " mostra o endereço encontrado para o nome." + ViaProxy(k.transport);
}

std::string HostNotFoundText(const Known& k, const ExplanationContext&)
{
    return "O nome " + ServerName(k.transport) +
           " não foi encontrado: esta máquina não conseguiu traduzi-lo num endereço (DNS). Verifique se há internet "
           "(abra um site no navegador), os servidores de DNS em /etc/resolv.conf e se o arquivo /etc/hosts não tem "
           "uma linha errada para esse nome. Se a internet funciona e o nome continua sem resposta, fale com " +
           kNetworkPeople + ".";
}

std::string ConnectionRefusedText(const Known& k, const ExplanationContext&)
{
    const std::string port = k.transport.port > 0 ? std::to_string(k.transport.port) : std::string("443");
    return "Não foi possível abrir a conexão com " + ServerName(k.transport) + ", porta " + port +
           ": ela foi recusada ou o endereço não pode ser alcançado. Verifique a internet e se um firewall desta "
           "máquina ou da rede bloqueia a saída para a porta " + port + "; " + kDiagnose +
           " mostra até onde a conexão chega. Se persistir, fale com " + kNetworkPeople + ".";
}

std::string ConnectionLostText(const Known& k, const ExplanationContext&)
{
    return "A conexão com " + ServerName(k.transport) +
           " caiu no meio da troca, ao enviar o pedido ou ao receber a resposta. Pode ser uma rede instável, um "
           "proxy ou firewall que corta conexões, ou o serviço sobrecarregado: rode o teste de novo em alguns "
           "minutos; se a falha se repetir, fale com " + kNetworkPeople + "." + ViaProxy(k.transport);
}

// Where a window started from the menu finds the proxy variables.
std::string ProxyForTheWindow()
{
    return " O Quintaro aberto pelo menu só vê a variável se ela estiver em ~/.profile ou em /etc/environment, e "
           "só depois de sair da sessão e entrar de novo.";
}

std::string ProxyFailureText(const Known& k, const ExplanationContext&)
{
    const auto& proxy = k.transport.proxy;
    if (proxy.address.empty())
        return "O proxy da rede falhou ou recusou a conexão. Confira as variáveis de ambiente https_proxy e "
               "all_proxy (na forma http://host:porta) e se o proxy está no ar." + ProxyForTheWindow();
    return "A conexão passa pelo proxy " + proxy.address + ", definido na variável de ambiente " + proxy.variable +
           ", e ele falhou: não atendeu, recusou a conexão ou não abriu o caminho até " + ServerName(k.transport) +
           ". Confira o endereço e se o proxy está no ar (fale com " + kNetworkPeople +
           "). Para testar sem ele, rode no terminal com a variável vazia (" + proxy.variable +
           "= quintaro-cli run ...) ou ponha " + ServerName(k.transport) + " na variável no_proxy.";
}

std::string TimedOutText(const Known& k, const ExplanationContext& c)
{
    const bool connecting = k.transport.stage != TransportStage::Send && k.transport.stage != TransportStage::Receive;
    return std::string(connecting ? "A conexão com " + ServerName(k.transport) + " não se completou a tempo."
                                  : "O servidor " + ServerName(k.transport) + " demorou demais para responder.") +
           " A rede pode estar lenta ou o serviço fora do ar: rode o teste de novo em alguns minutos. Se persistir, "
           "rode " + kDiagnose + " para ver até onde a conexão chega e fale com " + kNetworkPeople + " ou com " +
           ServiceSupport(c) + "." + ViaProxy(k.transport);
}

std::string HttpErrorStatusText(const Known& k, const ExplanationContext& c)
{
    const TransportFacts& t = k.transport;
    std::string text;
    if (t.reply == ReplyProblem::TooManyRedirections)
        text = "O servidor redirecionou o pedido vezes demais, a partir de " + t.address + ".";
    else
        text = "O servidor respondeu com o erro HTTP " + std::to_string(t.httpStatus) + " em vez de atender o pedido em " +
               t.address + ".";
    if (t.httpStatus == 404)
        text += " O endereço do serviço pode estar errado: confira-o (sem --endpoint, vale o do serviço de homologação).";
    else if (t.httpStatus == 407)
        text += " O proxy pede usuário e senha: inclua-os no endereço do proxy, na forma "
                "http://usuario:senha@host:porta, na variável " +
                (t.proxy.variable.empty() ? std::string("https_proxy") : t.proxy.variable) + "." + ProxyForTheWindow();
    else if (t.httpStatus == 401 || t.httpStatus == 403)
        text += " O acesso foi negado a esta máquina ou a esta rede.";
    else if (t.httpStatus >= 500)
        text += " O serviço está com problemas no momento.";
    return text + " Rode o teste de novo mais tarde; se persistir, envie o registro do teste " + ToServiceSupport(c) +
           "." + ViaProxy(t);
}

std::string ReplyNotSoapText(const Known& k, const ExplanationContext& c)
{
    const TransportFacts& t = k.transport;
    std::string text;
    if (k.kind != Known::Kind::Transport) {
        text = "A resposta não é uma mensagem SOAP que o programa consiga ler.";
    } else {
        switch (t.reply) {
        case ReplyProblem::NotXmlContentType: text = "A resposta veio como uma página (" + t.contentType + "), não como uma mensagem do autorizador."; break;
        case ReplyProblem::Empty: text = "A resposta veio vazia."; break;
        case ReplyProblem::TooLarge: text = "A resposta passou de 16 MiB, muito mais do que qualquer resposta do autorizador."; break;
        case ReplyProblem::HeaderTooLong: text = "O cabeçalho da resposta tem uma linha longa demais."; break;
        default: text = "A resposta não é uma mensagem SOAP que o programa consiga ler."; break;
        }
    }
    const std::string where = t.address.empty() ? std::string("o endereço do serviço") : t.address;
    return text + " Quase sempre isso quer dizer que outra coisa respondeu no lugar do autorizador: a página de login "
                  "de um proxy, um portal de acesso à rede ou uma página de manutenção. Abra " + where +
           " num navegador desta máquina para ver quem responde; a resposta inteira está no registro do teste. Se "
           "for o próprio serviço, envie o registro " + ToServiceSupport(c) + "." + ViaProxy(t);
}

std::string SoapFaultText(const Known& k, const ExplanationContext& c)
{
    const std::string code = k.faultCode.empty() ? std::string() : " (código " + k.faultCode + ")";
    if (Local(c))
        return "O autorizador local respondeu com uma falha SOAP" + code + LocalRule(c) + "; o motivo é o que ele deu." +
               LocalTrialNote("essa resposta");
    return "O próprio serviço Farmácia Popular rejeitou o pedido com uma falha SOAP" + code +
           "; o motivo é o que ele deu. O pedido chegou ao serviço: a rede e o TLS desta máquina funcionam. Se o "
           "motivo fala de login, senha, CNPJ ou CPF, confira esses dados; senão, envie o registro do teste " +
           ToServiceSupport(c) + ".";
}

std::string ServiceRefusalText(const Known&, const ExplanationContext& c)
{
    if (Local(c))
        return "O autorizador local recusou a fase " + std::to_string(c.phase) + LocalRule(c) + "; a mensagem é a dele." +
               LocalTrialNote("essa recusa");
    return "O serviço Farmácia Popular recebeu o pedido da fase " + std::to_string(c.phase) +
           " e o recusou; a mensagem é a dele. A conexão e o TLS desta máquina funcionam até aqui. Se a mensagem "
           "fala de login, senha, CNPJ, CPF ou medicamento, confira esses dados; senão, envie o registro do teste " +
           ToServiceSupport(c) + ".";
}

// A value cut to what a sentence can quote, never inside a character.
std::string Quoted(std::string text)
{
    constexpr std::size_t kLongest = 60;
    if (text.size() > kLongest) {
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...";
    }
    return "\"" + text + "\"";
}

std::string FieldFound(const Known& k)
{
    return (k.field.empty() ? std::string("um campo") : "o campo " + k.field) + " traz " + Quoted(k.found);
}

// The service's side: the reply arrived whole, its content is wrong.
std::string ReplyContentAdvice(const ExplanationContext& c)
{
    return " A conexão e o TLS desta máquina funcionam: o pedido chegou e a resposta veio inteira. Rode o teste de "
           "novo; se a falha se repetir, envie o registro do teste (ele tem a resposta inteira) " +
           ToServiceSupport(c) + ".";
}

std::string ReplyBadNumberText(const Known& k, const ExplanationContext& c)
{
    return "A resposta não pôde ser lida: " + FieldFound(k) + ", e ali deveria haver um número." +
           ReplyContentAdvice(c);
}

std::string ReplyBadDateText(const Known& k, const ExplanationContext& c)
{
    return "A resposta não pôde ser lida: " + FieldFound(k) + ", e ali deveria haver uma data e hora." +
           ReplyContentAdvice(c);
}

std::string NoReplyRecordText(const Known&, const ExplanationContext& c)
{
    return "A resposta é uma mensagem SOAP, mas não traz o registro de retorno da operação, e sem ele não há "
           "aprovação nem recusa a julgar." + ReplyContentAdvice(c);
}

// Which Debian packages a Windows tool of this kind still needs, and how to
// install them.
std::string WineInstallText(const StationToolFacts& s)
{
    const std::string wine = "instale o Wine (como root: \"apt install wine wine64\")";
    const std::string wine32 = "acrescente a parte de 32 bits do Wine (como root: \"dpkg --add-architecture i386\", "
                               "\"apt update\" e \"apt install wine32:i386\")";
    if (s.programKind != ProgramKind::Windows32)
        return s.wineFound ? "A parte de 64 bits do Wine não está instalada: " + wine + " e rode o teste de novo."
                           : "O Wine não foi encontrado: " + wine + " e rode o teste de novo.";
    return s.wineFound ? "A parte de 32 bits do Wine, que um programa de 32 bits precisa, não está instalada: " + wine32 +
                             " e rode o teste de novo."
                       : "O Wine não foi encontrado: " + wine + ", " + wine32 + ", e rode o teste de novo.";
}

std::string StationToolText(const Known& k, const ExplanationContext&)
{
    const StationToolFacts& s = k.station;
    const std::string tool = s.toolPath.empty() ? std::string(kStationToolName) : s.toolPath;
    std::string text;
    switch (s.problem) {
    case StationToolProblem::NotFound:
        // The last folder is the settings' (beside a portable copy, the
        // program's own): a copy there needs no root, unlike the program's
        // folder of an installed copy.
        text = s.folders.empty()
                   ? std::string("A ferramenta da estação (gbasmsb.exe) não foi encontrada, e não há pasta onde "
                                 "procurá-la.")
                   : "A ferramenta da estação (gbasmsb.exe) não foi encontrada: copie-a, sem sudo, para " +
                         s.folders.back() + ", a pasta do Quintaro.ini deste usuário.";
        break;
    case StationToolProblem::NotStarted:
        if (s.startError == EACCES)
            text = "A ferramenta da estação " + tool + " não tem permissão de execução. Dê a permissão com \"chmod +x " +
                   tool + "\" e rode o teste de novo.";
        else
            text = "O sistema não conseguiu iniciar a ferramenta da estação " + tool +
                   " (veja o erro acima). Se for um script, confira a primeira linha (#!) e se o interpretador existe.";
        break;
    case StationToolProblem::Failed:
        text = "A ferramenta da estação " + tool + " terminou com erro.";
        break;
    case StationToolProblem::NoOutput:
        text = "A ferramenta da estação " + tool + " não escreveu a identificação da estação.";
        break;
    case StationToolProblem::TimeLimit:
        text = "A ferramenta da estação " + tool + " não respondeu dentro de 30 segundos.";
        break;
    case StationToolProblem::TooMuchOutput:
        text = "A ferramenta da estação " + tool + " escreveu muito mais do que uma identificação.";
        break;
    case StationToolProblem::WaitFailed:
        text = "Não foi possível acompanhar a ferramenta da estação " + tool + ".";
        break;
    case StationToolProblem::DamagedProgram:
        text = "O arquivo " + tool + " é um " + ProgramKindText(s.programKind) +
               ", que não pode ser executado aqui. Copie de novo a ferramenta gbasmsb.exe para Windows (de 32 ou 64 "
               "bits) de quem a fornece.";
        break;
    case StationToolProblem::WineMissing:
        text = "A ferramenta da estação " + tool + " é um " + ProgramKindText(s.programKind) +
               ", que o Quintaro executa pelo Wine. " + WineInstallText(s);
        break;
    case StationToolProblem::WinePrefixFailed:
        text = "Não foi possível preparar a pasta do Wine do Quintaro, " + s.winePrefix +
               ", onde a ferramenta da estação (um programa do Windows) é executada (veja o erro acima). Verifique se "
               "este usuário pode escrever nela (\"ls -ld " + s.winePrefix + "\") e se há espaço em disco (\"df -h " +
               Folder(s.winePrefix) + "\"); se ela estiver danificada, apague-a (\"rm -r " + s.winePrefix +
               "\"): ela é feita de novo no próximo teste.";
        break;
    }
    if (s.problem == StationToolProblem::Failed || s.problem == StationToolProblem::NoOutput ||
        s.problem == StationToolProblem::TimeLimit || s.problem == StationToolProblem::TooMuchOutput ||
        s.problem == StationToolProblem::WaitFailed)
        text += IsWindows(s.programKind)
                    ? " Rode-a no terminal, na pasta dela, com \"wine gbasmsb.exe\", para ver o que ela diz."
                    : " Rode-a no terminal, na pasta dela, para ver o que ela diz.";
    return text + " Sem a identificação da estação nada é enviado ao serviço. Quem fornece e instala a ferramenta é " +
           kPosSupport + ".";
}

std::string SettingsText(const Known& k, const ExplanationContext&)
{
    const std::string path = k.path.empty() ? std::string("Quintaro.ini") : k.path;
    const std::string folder = Folder(path);
    return "Não foi possível gravar as configurações em " + path +
           ". Verifique se a pasta existe, se este usuário pode escrever nela (\"ls -ld " + folder +
           "\") e se há espaço em disco (\"df -h " + folder + "\"). Nada foi enviado ao serviço.";
}

std::string PasswordKeyText(const Known& k, const ExplanationContext&)
{
    const std::string& path = k.path;
    switch (k.key) {
    case KeyProblem::OpenToOthers:
        return "O arquivo da chave das senhas, " + path +
               ", pode ser lido por outros usuários, e por isso não é usado. Deixe-o só para o dono com \"chmod 600 " +
               path + "\" e rode o teste de novo.";
    case KeyProblem::Damaged:
    case KeyProblem::NotAFile:
        return "O arquivo da chave das senhas, " + path + ", está danificado. Apague-o com \"rm " + path +
               "\": uma chave nova é feita no próximo teste, e as senhas gravadas terão de ser digitadas de novo.";
    case KeyProblem::NoHome:
        return "A pasta pessoal deste usuário não é conhecida (a variável HOME está vazia), e a chave das senhas "
               "fica nela. Rode o programa com um usuário comum, com HOME definida.";
    case KeyProblem::FolderNotMade:
    case KeyProblem::Unreadable:
    case KeyProblem::NotMade: break;
    }
    return "Não foi possível ler ou criar a chave das senhas em " + path +
           ". Verifique se a pasta " + Folder(path) + " pertence a este usuário (\"ls -ld " + Folder(path) +
           "\") e se há espaço em disco. Nada foi enviado ao serviço.";
}

std::string LocalSetupText(const Known& k, const ExplanationContext&)
{
    if (k.transport.setup == SetupProblem::CaFileUnreadable)
        return "Os certificados confiáveis não puderam ser lidos de " + k.transport.caFile +
               ". Se esse arquivo foi dado com --ca-file, confira o caminho e se este usuário pode lê-lo; se é o "
               "arquivo do sistema, reinstale-o com \"sudo apt install --reinstall ca-certificates\". Nada foi "
               "enviado ao serviço.";
    return "A biblioteca de conexões seguras (libcurl com OpenSSL) não pôde ser iniciada nesta máquina; nada foi "
           "enviado ao serviço. Reinstale essas bibliotecas com \"sudo apt install --reinstall libcurl4 libssl3\" "
           "(vale também para um Quintaro instalado de um arquivo .deb); se persistir, fale com quem lhe forneceu o "
           "Quintaro.";
}

std::string InterruptedText(const Known&, const ExplanationContext& c)
{
    return c.frontEnd == FrontEnd::Terminal ? "O teste foi interrompido por um sinal antes do fim."
                                            : "O teste foi interrompido: a janela foi fechada antes do fim.";
}

std::string OtherText(const Known&, const ExplanationContext&)
{
    return "Falha inesperada, que o programa não sabe explicar (veja o erro acima). Envie o registro do teste a quem "
           "lhe forneceu o Quintaro.";
}

// What failed, as the end of the sentence that names the phase.

std::string Answerer(const ExplanationContext& c)
{
    return Local(c) ? "autorizador local" : "serviço Farmácia Popular";
}

std::string WaitText(std::chrono::milliseconds waited)
{
    if (waited.count() <= 0) return "a tempo";
    if (waited.count() % 1000 != 0) return "em " + std::to_string(waited.count()) + " milissegundos";
    const auto seconds = waited.count() / 1000;
    return "em " + std::to_string(seconds) + (seconds == 1 ? " segundo" : " segundos");
}

std::string TimedOutWhat(const Known& k, const ExplanationContext&)
{
    const bool connecting = k.transport.stage != TransportStage::Send && k.transport.stage != TransportStage::Receive;
    if (connecting) return "não conseguiu se conectar ao servidor " + ServerName(k.transport) + " " + WaitText(k.transport.waited);
    if (k.transport.stage == TransportStage::Send)
        return "não conseguiu enviar o pedido ao servidor " + WaitText(k.transport.waited);
    return "não recebeu resposta do servidor " + WaitText(k.transport.waited);
}

std::string HttpErrorWhat(const Known& k, const ExplanationContext&)
{
    if (k.transport.reply == ReplyProblem::TooManyRedirections) return "foi redirecionada vezes demais pelo servidor";
    return "recebeu do servidor o erro HTTP " + std::to_string(k.transport.httpStatus) + " em vez de uma resposta";
}

std::string InterruptedWhat(const Known&, const ExplanationContext& c)
{
    return c.frontEnd == FrontEnd::Terminal ? "foi interrompida por um sinal" : "foi interrompida: a janela foi fechada";
}

struct ClassRow {
    FailureClass kind;
    std::string_view id;
    std::string (*explain)(const Known&, const ExplanationContext&);
    // What failed: the same words every time, or made from the facts.
    std::string_view what;
    std::string (*whatOf)(const Known&, const ExplanationContext&);
};

using Ctx = const ExplanationContext&;

// One row per class: its name for scripts, what the operator reads, and what
// failed in the sentence that names the phase.
constexpr ClassRow kClasses[] = {
    {FailureClass::TlsVersionRefused, "tls_version_refused", TlsVersionRefusedText,
     {}, [](const Known& k, Ctx) { return "não abriu a conexão segura: o servidor " + ServerName(k.transport) +
                                      " não aceitou nenhuma das versões de TLS oferecidas"; }},
    {FailureClass::NoTlsVersionToOffer, "no_tls_version_to_offer", NoTlsVersionText,
     "não foi enviada: nenhuma das versões de TLS pedidas pode ser oferecida", nullptr},
    {FailureClass::TlsHandshakeFailed, "tls_handshake_failed", TlsHandshakeText,
     {}, [](const Known& k, Ctx) { return "não abriu a conexão segura (TLS) com o servidor " + ServerName(k.transport); }},
    {FailureClass::CertificateUntrusted, "certificate_untrusted", CertificateUntrustedText,
     "parou: esta máquina não confia no certificado do servidor", nullptr},
    {FailureClass::CertificateExpired, "certificate_expired", CertificateExpiredText,
     "parou: o certificado do servidor está vencido, ou o relógio desta máquina está adiantado", nullptr},
    {FailureClass::CertificateNotYetValid, "certificate_not_yet_valid", CertificateNotYetValidText,
     "parou: o certificado do servidor ainda não vale, ou o relógio desta máquina está atrasado", nullptr},
    {FailureClass::CertificateWrongName, "certificate_wrong_name", CertificateWrongNameText,
     {}, [](const Known& k, Ctx) { return "parou: o certificado recebido não é de " + ServerName(k.transport); }},
    {FailureClass::HostNotFound, "host_not_found", HostNotFoundText,
     {}, [](const Known& k, Ctx) { return "não encontrou o endereço do nome " + ServerName(k.transport) + " (DNS)"; }},
    {FailureClass::ConnectionRefused, "connection_refused", ConnectionRefusedText,
     {}, [](const Known& k, Ctx) { return "não conseguiu se conectar ao servidor " + ServerName(k.transport); }},
    {FailureClass::ConnectionLost, "connection_lost", ConnectionLostText,
     "perdeu a conexão com o servidor no meio da troca", nullptr},
    {FailureClass::ProxyFailure, "proxy_failure", ProxyFailureText,
     "não passou pelo proxy da rede", nullptr},
    {FailureClass::TimedOut, "timed_out", TimedOutText, {}, TimedOutWhat},
    {FailureClass::HttpErrorStatus, "http_error_status", HttpErrorStatusText, {}, HttpErrorWhat},
    {FailureClass::ReplyNotSoap, "reply_not_soap", ReplyNotSoapText,
     "recebeu uma resposta que não é uma mensagem do autorizador", nullptr},
    {FailureClass::ReplyBadNumber, "reply_bad_number", ReplyBadNumberText,
     {}, [](const Known& k, Ctx) { return "recebeu uma resposta ilegível: " + FieldFound(k) + ", que não é um número"; }},
    {FailureClass::ReplyBadDate, "reply_bad_date", ReplyBadDateText,
     {}, [](const Known& k, Ctx) { return "recebeu uma resposta ilegível: " + FieldFound(k) + ", que não é uma data"; }},
    {FailureClass::NoReplyRecord, "no_reply_record", NoReplyRecordText,
     "recebeu uma resposta sem o registro de retorno", nullptr},
    {FailureClass::SoapFault, "soap_fault", SoapFaultText,
     {}, [](const Known&, Ctx c) { return "foi rejeitada com uma falha SOAP pelo " + Answerer(c); }},
    {FailureClass::ServiceRefusal, "service_refusal", ServiceRefusalText,
     {}, [](const Known&, Ctx c) { return "foi recusada pelo " + Answerer(c); }},
    {FailureClass::StationTool, "station_tool", StationToolText,
     "não foi enviada: a ferramenta da estação não deu a identificação da estação", nullptr},
    {FailureClass::SettingsNotWritable, "settings_not_writable", SettingsText,
     "não começou: as configurações não puderam ser gravadas", nullptr},
    {FailureClass::PasswordKey, "password_key", PasswordKeyText,
     "não começou: a chave das senhas não pôde ser usada", nullptr},
    {FailureClass::LocalSetup, "local_setup", LocalSetupText,
     "não foi enviada: as conexões seguras desta máquina não puderam ser preparadas", nullptr},
    {FailureClass::Interrupted, "interrupted", InterruptedText,
     {}, InterruptedWhat},
    {FailureClass::Other, "other", OtherText,
     "falhou por um motivo que o programa não sabe explicar", nullptr},
};

const ClassRow& RowOf(FailureClass kind)
{
    for (const ClassRow& row : kClasses)
        if (row.kind == kind) return row;
    return kClasses[std::size(kClasses) - 1];
}

FailureExplanation Explained(FailureClass kind, const Known& known, const ExplanationContext& context)
{
    const ClassRow& row = RowOf(kind);
    const auto phase = static_cast<Phase>(context.phase);
    FailureExplanation result{row.kind, std::string(row.id),
                              "A " + PhasePosition(phase) + ", " + PhaseTitle(phase) + ", " +
                                  (row.whatOf ? row.whatOf(known, context) : std::string(row.what)) + ".",
                              row.explain(known, context), {}, {}};
    // A reply a local stand-in's scenario made (a connection closed, a
    // delay, a page): the line that did it, rather than advice for a real
    // network (a fault's text and a refusal's name the line themselves).
    const bool fromTheReply = known.kind == Known::Kind::Transport || known.kind == Known::Kind::ReplyUnreadable ||
                              known.kind == Known::Kind::BadNumber || known.kind == Known::Kind::BadDate ||
                              known.kind == Known::Kind::NoRecord;
    if (Local(context) && context.scenarioLine > 0 && fromTheReply && row.kind != FailureClass::SoapFault)
        result.explanation = "Foi o autorizador local que respondeu assim, como manda a linha " +
                             std::to_string(context.scenarioLine) + " do cenário dele (--cenario)." +
                             LocalTrialNote("essa resposta");
    if (known.kind == Known::Kind::Transport) result.serviceReason = known.transport.faultString;
    if (known.kind == Known::Kind::StationTool) result.toolErrorOutput = known.station.errorOutput;
    return result;
}

} // namespace

std::string_view FailureId(FailureClass kind) { return RowOf(kind).id; }

std::optional<FailureClass> FailureClassNamed(std::string_view id)
{
    for (const ClassRow& row : kClasses)
        if (row.id == id) return row.kind;
    return std::nullopt;
}

FailureExplanation ExplainFailure(const std::exception_ptr& error, const ExplanationContext& context)
{
    const Known known = FactsOf(Innermost(error));
    return Explained(Classify(known), known, context);
}

FailureExplanation ExplainRefusal(const ExplanationContext& context)
{
    return Explained(FailureClass::ServiceRefusal, Known{}, context);
}

FailureExplanation ExplainInterruption(const ExplanationContext& context)
{
    return Explained(FailureClass::Interrupted, Known{}, context);
}

namespace {

// A path pasted into a suggested command line: single quotes, each quote in it
// closed, escaped and reopened, so any path reads back as itself in a shell.
std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::string ExplainReversalRefused(const OpenAuthorization& open)
{
    return "O serviço recusou o estorno da autorização " + open.authorization +
           ": ela continua aberta, e o mesmo pedido seria recusado de novo. Peça o estorno " + kToServiceSupport +
           ", com o registro deste estorno e a mensagem do serviço.";
}

std::string ExplainUnreversed(const OpenAuthorization& open, FrontEnd frontEnd, const std::string& recordPath)
{
    if (open.environment == Environment::Local)
        return "A autorização " + open.authorization +
               " foi concedida na fase 1 pelo autorizador local e não foi estornada, mas ela só existia nele, e ele "
               "terminou com o teste: nada ficou registrado no serviço Farmácia Popular, e não há o que estornar.";
    const bool inProduction = open.environment == Environment::Production;
    // Where the sale is: an address given to the run is named as it is, and
    // the reversal goes there too.
    const std::string where = !open.address.empty()
                                  ? "no servidor " + open.address + " (dado com --endpoint)"
                                  : std::string("no ambiente de ") +
                                        (inProduction ? "produção, como uma venda real" : "homologação");
    const std::string flags = (inProduction ? " --producao" : "") +
                                   (open.address.empty() ? std::string() : " --endpoint " + ShellQuoted(open.address));
    std::string text = "A autorização " + open.authorization +
                       " foi concedida na fase 1 e não foi estornada: a venda de teste continua registrada para a "
                       "farmácia " + where + ". Estorne-a agora: ";
    if (frontEnd == FrontEnd::Window)
        text += "clique em \"Estornar a autorização " + open.authorization + "\" nesta caixa, ou ";
    text += recordPath.empty() ? "rode \"quintaro-cli estornar --autorizacao " + open.authorization +
                                     " --codigo-barras " + open.barcode + " --cnpj " + open.cnpj + flags + "\""
                               : "rode \"quintaro-cli estornar --registro " + ShellQuoted(recordPath) + flags + "\"";
    return text + ". Um estorno que o serviço recusar deve ser pedido " + kToServiceSupport + ".";
}

} // namespace quintaro
