/*
 * Turns the exception that ended a run into a failure class, a stable id and a Portuguese
 * explanation. The error is first unwrapped to its innermost cause, then sorted by exception type;
 * for network errors the type says too little, so the libcurl code and fragments of the message
 * decide. The class then selects a row of one constant table. The matching depends on the exact
 * wording of those messages, so rewording them where they are thrown can change the class reported
 * here.
 */
#include "app/core/failure_explanation.h"

#include <array>
#include <cstdlib>

#include "app/core/ini_file.h"
#include "app/core/password_key.h"
#include "app/core/station_tool.h"
#include "app/core/phases.h"
#include "service/errors.h"

namespace quintaro {
namespace {

// The views are filled from string literals, so they stay valid for the whole run and FailureId
// can return one without a copy.
struct ClassText {
    FailureClass kind;
    std::string_view id;
    std::string_view explanation;
};

// One row per class: its name for scripts, and what the operator reads.
constexpr std::array kClasses{
    ClassText{FailureClass::TlsVersionRefused, "tls_version_refused",
              "O servidor do autorizador não aceitou nenhuma das versões de TLS marcadas. Marque a caixa TLS 1.2 "
              "(a versão que o autorizador aceita) e rode o teste de novo; se ainda falhar, use \"quintaro-cli "
              "diagnose\" para ver quais versões o servidor aceita."},
    ClassText{FailureClass::NoTlsVersionToOffer, "no_tls_version_to_offer",
              "Só estão marcadas versões SSL (2.0 ou 3.0), que não são mais oferecidas por segurança. Marque "
              "TLS 1.2 e rode o teste de novo."},
    ClassText{FailureClass::TlsHandshakeFailed, "tls_handshake_failed",
              "A conexão segura com o servidor não pôde ser estabelecida. Verifique as versões de TLS marcadas e se "
              "algum antivírus, firewall ou proxy da rede interfere em conexões HTTPS."},
    ClassText{FailureClass::CertificateUntrusted, "certificate_untrusted",
              "O certificado apresentado pelo servidor não é de uma autoridade confiável para esta máquina. Se a "
              "rede usa um proxy que inspeciona HTTPS, peça ao responsável pela rede para liberar o endereço do "
              "autorizador; senão, atualize os certificados do sistema (pacote ca-certificates)."},
    ClassText{FailureClass::CertificateExpired, "certificate_expired",
              "O certificado do servidor está vencido, ou o relógio desta máquina está errado. Confira a data e a "
              "hora do computador; se estiverem certas, o problema é do servidor: informe o suporte do programa."},
    ClassText{FailureClass::CertificateWrongName, "certificate_wrong_name",
              "O certificado do servidor foi emitido para outro nome. O endereço pode estar errado, ou a rede pode "
              "estar desviando a conexão (proxy, DNS ou portal de acesso). Confira o endereço e a rede."},
    ClassText{FailureClass::HostNotFound, "host_not_found",
              "O nome do servidor não foi encontrado (DNS). Verifique a conexão com a internet e a configuração de "
              "DNS desta máquina."},
    ClassText{FailureClass::ConnectionRefused, "connection_refused",
              "Não foi possível conectar ao servidor: a conexão foi recusada ou o endereço está inalcançável. "
              "Verifique a conexão com a internet e se um firewall bloqueia a porta 443."},
    ClassText{FailureClass::ProxyFailure, "proxy_failure",
              "O proxy configurado nesta máquina (variáveis https_proxy ou all_proxy) falhou ou recusou a conexão. "
              "Confira o endereço do proxy ou rode sem ele."},
    ClassText{FailureClass::TimedOut, "timed_out",
              "O servidor demorou demais para responder. A rede pode estar lenta ou o serviço fora do ar; tente de "
              "novo em alguns minutos."},
    ClassText{FailureClass::HttpErrorStatus, "http_error_status",
              "O servidor respondeu com um erro HTTP em vez de atender o pedido. Se o erro é 500, o próprio serviço "
              "recusou o pedido (veja o motivo abaixo); outros códigos indicam endereço errado ou serviço fora do "
              "ar."},
    ClassText{FailureClass::ReplyNotSoap, "reply_not_soap",
              "A resposta não veio do autorizador: pode ser a página de login de um proxy, um portal de acesso à "
              "rede ou uma página de manutenção. Abra o endereço do serviço num navegador desta máquina para ver "
              "o que responde."},
    ClassText{FailureClass::SoapFault, "soap_fault",
              "O próprio serviço rejeitou o pedido com uma falha SOAP. A mensagem acima é a do serviço; envie o "
              "registro do teste ao suporte do programa ou do serviço."},
    ClassText{FailureClass::StationTool, "station_tool",
              "O programa gbasmsb.exe, que fornece a identificação desta estação (DNA), não funcionou. Confira se "
              "ele está na pasta indicada e se roda nesta máquina; sem ele nada é enviado ao serviço."},
    ClassText{FailureClass::SettingsNotWritable, "settings_not_writable",
              "Não foi possível gravar as configurações. Verifique se a pasta existe e se este usuário pode "
              "escrever nela, e se há espaço em disco."},
    ClassText{FailureClass::Other, "other", "Falha inesperada. Envie o registro do teste ao suporte do programa."},
};

const ClassText& TextOf(FailureClass kind)
{
    for (const ClassText& row : kClasses)
        if (row.kind == kind) return row;
    // A class without a row gets the last one, so Other must stay at the end of the table.
    return kClasses.back();
}

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The libcurl code the exchange's failure texts carry: "Error ... data: (N) ...".
int CurlCode(std::string_view message)
{
    // In "Error ... data: (35) ..." the search stops at ": (", three characters are skipped and
    // atoi reads "35" up to the bracket. Text of another shape gives -1, and a bracket without
    // digits gives 0; TransportClass has a case for neither, so both take its default.
    const auto open = message.find(": (");
    if (open == std::string_view::npos || !message.starts_with("Error ")) return -1;
    return std::atoi(std::string(message.substr(open + 3)).c_str());
}

// The innermost of nested errors: the one that says what happened.
std::exception_ptr Innermost(const std::exception_ptr& error)
{
    // The pointer must not be null, as rethrow_exception requires. Rethrowing is the way to look
    // inside it: rethrow_if_nested throws the wrapped error, which the inner handler passes to the
    // next call, and does nothing when there is none, so the recursion ends at the deepest error.
    // One not derived from std::exception is returned as it stands.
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

// Judges libcurl's own words, not the exception's. "no alternative certificate subject name
// matches" contains "subject name" and gives CertificateWrongName. Dates are tested first, and a
// certificate not yet valid counts as expired because that explanation also covers a wrong clock.
// An empty text, as when the caller left the context unfilled, gives CertificateUntrusted.
FailureClass CertificateClass(std::string_view problem)
{
    if (Has(problem, "expired") || Has(problem, "not yet valid")) return FailureClass::CertificateExpired;
    if (Has(problem, "subject name") || Has(problem, "host name") || Has(problem, "does not match"))
        return FailureClass::CertificateWrongName;
    return FailureClass::CertificateUntrusted;
}

// The exchange's transport failures, by libcurl's code and the texts of the
// exchange itself.
FailureClass TransportClass(std::string_view message, const FailureContext& context)
{
    switch (CurlCode(message)) {
    case 4: return FailureClass::NoTlsVersionToOffer;
    case 5: return FailureClass::ProxyFailure;  // proxy name not found
    case 6: return FailureClass::HostNotFound;
    // The code is the same whether the proxy or the server could not be reached, so only the
    // context can tell them apart.
    case 7: return context.proxyInUse ? FailureClass::ProxyFailure : FailureClass::ConnectionRefused;
    case 28: return FailureClass::TimedOut;
    case 97: return FailureClass::ProxyFailure;
    // One code covers the whole handshake; only the message shows that the versions were the
    // cause, which the operator can cure by ticking another.
    case 35:
        if (Has(message, "which is not among the allowed versions") || Has(message, "protocol version") ||
            Has(message, "unsupported protocol") || Has(message, "no protocols available"))
            return FailureClass::TlsVersionRefused;
        return FailureClass::TlsHandshakeFailed;
    // Receiving failed. A proxy that refuses the tunnel also ends here, recognized by its words;
    // both spellings are listed because Has is case-sensitive.
    case 56:
        if (Has(message, "CONNECT") || Has(message, "proxy") || Has(message, "Proxy"))
            return FailureClass::ProxyFailure;
        return FailureClass::ConnectionRefused;
    default: break;
    }
    // A head or body the exchange would not take: too large, a header line
    // too long for libcurl. Neither is a SOAP reply it could read.
    return FailureClass::ReplyNotSoap;
}

FailureClass Classify(const std::exception_ptr& error, const FailureContext& context)
{
    // Handlers are tried from top to bottom, so one for a derived type must stay above one for its
    // base, or it would never be reached. An error no handler names falls through to Other.
    try {
        std::rethrow_exception(error);
    } catch (const EStationToolError&) {
        return FailureClass::StationTool;
    } catch (const EIniFileException&) {
        return FailureClass::SettingsNotWritable;
    } catch (const EPasswordKeyError&) {
        return FailureClass::SettingsNotWritable;
    } catch (const wsfarmaciapopular::ENetHTTPCertificateException&) {
        return CertificateClass(context.certificateProblem);
    } catch (const wsfarmaciapopular::ERemotableException&) {
        return FailureClass::SoapFault;
    } catch (const wsfarmaciapopular::ENetHTTPException& e) {
        const std::string_view message = e.what();
        // Tested before the code, since TransportClass has no case for too many redirects and
        // would report ReplyNotSoap.
        if (Has(message, "Maximum number of redirections")) return FailureClass::HttpErrorStatus;
        return TransportClass(message, context);
    } catch (const wsfarmaciapopular::ENetException& e) {
        // Only the punctuation between status and address is looked for. The status number is not
        // read, so different codes share one class.
        const std::string_view message = e.what();
        // "<reason> (<status>) - '<address>'"
        if (Has(message, ") - '")) return FailureClass::HttpErrorStatus;
        return FailureClass::ReplyNotSoap;  // empty body, text/html or text/plain
    } catch (const wsfarmaciapopular::EXmlParseError&) {
        return FailureClass::ReplyNotSoap;
    } catch (const wsfarmaciapopular::ESOAPDomConvertError&) {
        return FailureClass::ReplyNotSoap;
    } catch (const ENoReplyRecord&) {
        return FailureClass::ReplyNotSoap;
    } catch (...) {
    }
    return FailureClass::Other;
}

} // namespace

std::string_view FailureId(FailureClass kind) { return TextOf(kind).id; }

FailureExplanation ExplainFailure(const std::exception_ptr& error, const FailureContext& context)
{
    // Unwrapping comes first, or a wrapper's type would decide the class and hide the cause. The
    // row lives in the constant table; its texts are copied, so the result belongs to the caller.
    const ClassText& row = TextOf(Classify(Innermost(error), context));
    return {row.kind, std::string(row.id), std::string(row.explanation)};
}

} // namespace quintaro
