/*
 * Turns an error raised while a request was being read into one Portuguese phrase for the fault
 * sent back. RequestProblemText picks a helper by the error's dynamic type, and the helper builds
 * its phrase from problem codes, positions, limits and declared names. The error's own message is
 * not consulted, so whatever it quotes stays out of the reply. ReadCall calls this after it has
 * dealt with UnreadableCall and RefusedRequest itself.
 */
#include "authorizer/request_problem_text.h"

#include "soap/attribute_limits.h"
#include "soap/errors.h"
#include "soap/message_reader.h"

namespace authorizer {
namespace {

using soap::MessageProblem;
using soap::XmlProblem;

std::string NotWellFormed(const soap::XmlParseError& e)
{
    std::string what;
    switch (e.Problem()) {
    case XmlProblem::Encoding:
        what = "bytes que não são da codificação da requisição (UTF-8 quando nenhuma é declarada)";
        break;
    case XmlProblem::Empty: what = "nenhum elemento"; break;
    case XmlProblem::Truncated: what = "a requisição termina com elementos abertos"; break;
    case XmlProblem::TagMismatch: what = "uma marca de fim que não fecha o elemento aberto"; break;
    case XmlProblem::Entity: what = "uma referência a uma entidade não declarada"; break;
    case XmlProblem::Namespace: what = "um prefixo sem espaço de nomes declarado"; break;
    case XmlProblem::TooDeep: what = "elementos aninhados em níveis demais"; break;
    case XmlProblem::Other: what = "XML mal formado"; break;
    }
    std::string text = "a requisição não é XML bem formado";
    if (e.Line() > 0) text += " (linha " + std::to_string(e.Line()) + ", coluna " + std::to_string(e.Column()) + ")";
    return text + ": " + what;
}

std::string NotSoap(const soap::SoapConvertError& e)
{
    // The limits quoted below come from the codec's constants, so the text follows them when they
    // change. With no default label, a compiler can warn about a new enumerator that has no case;
    // until it has one, the general phrase after the switch answers for it.
    switch (e.Problem()) {
    case MessageProblem::Malformed:
        return "a requisição não é um envelope SOAP 1.1 (um Envelope com no máximo um Header e um Body)";
    case MessageProblem::DocumentType:
        return "uma mensagem SOAP não pode ter declaração de tipo de documento (DOCTYPE)";
    case MessageProblem::Encoding:
        return "a codificação da requisição não é uma que o autorizador lê (use UTF-8)";
    case MessageProblem::TooManyAttributes:
        return "um elemento com mais de " + std::to_string(soap::kMaxAttributesPerElement) + " atributos, ou mais de " +
               std::to_string(soap::kMaxAttributesInScope) + " com os elementos em que está";
    case MessageProblem::ReferenceCycle: return "um registro que contém a si mesmo (href em ciclo)";
    case MessageProblem::TooDeep:
        return "registros aninhados em mais de " + std::to_string(soap::kMaxRecordDepth) + " níveis";
    case MessageProblem::TooCostly: return "referências (href) repetidas que multiplicam a requisição além do limite";
    case MessageProblem::NoOperation: return "o Body não traz nenhuma operação";
    }
    return "a requisição não é uma chamada SOAP";
}

std::string BadValue(const soap::ValueError& e)
{
    const bool date = dynamic_cast<const soap::XsDateTimeError*>(&e) != nullptr;
    const std::string kind = date ? "uma data e hora (xs:dateTime)" : "um número";
    // A value read outside any named field has no record to point to either, so the phrase stops
    // at the kind: for a number, "um valor que não é um número".
    if (e.Field().empty()) return "um valor que não é " + kind;
    return "o campo " + std::string(e.Field()) + " de " + std::string(e.Record()) + " não traz " + kind + " válido" +
           (date ? "a" : "");
}

} // namespace

std::string RequestProblemText(const base::Error& error)
{
    // The pointer form of dynamic_cast gives null on a mismatch, so the tests fall through in turn
    // and an error of any other type ends at the general phrase in the last line.
    if (const auto* e = dynamic_cast<const soap::XmlParseError*>(&error)) return NotWellFormed(*e);
    if (const auto* e = dynamic_cast<const soap::SoapConvertError*>(&error)) return NotSoap(*e);
    if (const auto* e = dynamic_cast<const soap::ValueError*>(&error)) return BadValue(*e);
    if (dynamic_cast<const soap::ServiceFault*>(&error))
        return "um cabeçalho com mustUnderstand que o autorizador não entende";
    return "a requisição não é uma chamada do serviço";
}

} // namespace authorizer
