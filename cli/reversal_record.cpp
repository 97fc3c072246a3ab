#include "cli/reversal_record.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/report/record_facts.h"
#include "core/report/run_transcript.h"
#include "cli/options.h"

namespace quintaro::cli {
namespace {

// A record holds at most a few bodies of a megabyte; anything far larger is
// no record.
constexpr std::uintmax_t kLargestRecord = 64 * 1024 * 1024;

} // namespace

std::string ReadRecordFile(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in) throw UsageError("--registro: o arquivo não pode ser lido");
    if (size > kLargestRecord) throw UsageError("--registro: o arquivo não é um registro do Quintaro");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

UsageError NothingOpen(const std::string& reversed)
{
    if (!reversed.empty())
        return UsageError("--registro: a autorização " + reversed +
                      " deste registro já foi estornada; nada foi enviado");
    return UsageError("--registro: o teste deste registro não deixou autorização aberta (a fase 1 não foi aprovada); "
                  "nada foi enviado");
}

// What a local trial granted was known only to the stand-in it started, gone
// with it: sent to the service, a reversal would reach a sale it never had.
UsageError OnlyLocal(const std::string& authorization)
{
    return UsageError("--registro: a autorização " + authorization +
                      " deste registro foi concedida pelo autorizador local (--autorizador-local), que terminou com o "
                      "teste e a levou consigo; não há o que estornar no serviço Farmácia Popular; nada foi enviado");
}

UsageError CutShort()
{
    return UsageError("--registro: o registro está incompleto ou não traz a autorização inteira; informe-a "
                  "com --autorizacao e o medicamento com --codigo-barras");
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

constexpr std::size_t kCnpjDigits = 14;

// A number, and a CNPJ whole: a record masks any part of it that is a
// password.
bool Usable(const OpenAuthorization& open)
{
    return AllDigits(open.authorization) && AllDigits(open.cnpj) && open.cnpj.size() == kCnpjDigits &&
           AllDigits(open.barcode);
}

// The value of the line that starts with label, from the position given on.
std::optional<std::string> ValueAfter(const std::string& text, std::size_t from, std::string_view label)
{
    std::string prefix(1, '\n');
    prefix += label;
    const std::size_t at = text.find(prefix, from);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t start = at + prefix.size();
    return text.substr(start, text.find('\n', start) - start);
}

OpenAuthorization FromFacts(const AuthorizationFacts& facts)
{
    if (!facts.whole) throw CutShort();
    if (!facts.open) throw NothingOpen(facts.reversed);
    if (!Usable(*facts.open)) throw CutShort();
    return *facts.open;
}

// A record from before its blocks named the sale, read by its lines' labels.
// text: the record with a line break put before it, so that every line
// starts after one.
OpenAuthorization FromSentences(const std::string& text)
{
    if (text.find(std::string("\n") + kResultLabel) == std::string::npos) throw CutShort();
    // The last word on the authorization counts: a reversal sent after the
    // run may have undone it.
    const std::size_t open = text.rfind(std::string("\n") + kUnreversedLabel);
    const std::size_t reversed = text.rfind(std::string("\n") + kReversedLabel);
    if (reversed != std::string::npos && (open == std::string::npos || reversed > open))
        throw NothingOpen(ValueAfter(text, reversed, kReversedLabel).value_or(""));
    if (open == std::string::npos) throw NothingOpen("");

    const auto number = ValueAfter(text, open, kUnreversedLabel);
    const auto cnpj = ValueAfter(text, open, kCnpjLabel);
    const auto barcode = ValueAfter(text, open, kBarcodeLabel);
    const auto environment = ValueAfter(text, open, kEnvironmentLabel);
    const auto grantedAt = ValueAfter(text, open, kGrantedAtLabel);
    if (!number || !cnpj || !barcode || !environment || !grantedAt) throw CutShort();
    const auto named = EnvironmentNamed(*environment);
    if (!named) throw CutShort();
    OpenAuthorization result{*number, *cnpj, *barcode, *named, UtcTimeFrom(*grantedAt),
                             ValueAfter(text, open, kAddressLabel).value_or("")};
    if (!Usable(result)) throw CutShort();
    return result;
}

OpenAuthorization FromJson(const QJsonObject& report)
{
    if (!report["result"].isString() || !report["operation"].isString())
        throw UsageError("--registro: o arquivo não é um registro do Quintaro");
    const QJsonObject open = report["unreversed_authorization"].toObject();
    const bool reversed = report["result"].toString() == "approved" ||
                          report["reversal"].toObject()["result"].toString() == "approved";
    if (open.isEmpty())
        throw NothingOpen(reversed ? report["authorization"].toString().toStdString() : std::string());
    OpenAuthorization result;
    result.authorization = open["authorization"].toString().toStdString();
    result.cnpj = open["cnpj"].toString().toStdString();
    result.barcode = open["barcode"].toString().toStdString();
    const auto named = EnvironmentNamed(open["environment"].toString().toStdString());
    if (!Usable(result) || !named) throw CutShort();
    result.environment = *named;
    result.grantedAt = UtcTimeFrom(open["granted_at"].toString().toStdString());
    result.address = open["address"].toString().toStdString();
    return result;
}

} // namespace

OpenAuthorization ReadReversalRecord(const std::string& path)
{
    const std::string text = ReadRecordFile(path);
    OpenAuthorization open;
    if (text.starts_with("{")) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) throw CutShort();
        open = FromJson(document.object());
    } else {
        if (text.find(kRecordHeading) >= text.find('\n'))
            throw UsageError("--registro: o arquivo não é um registro do Quintaro");
        const auto facts = AuthorizationFactsOf(text);
        open = facts ? FromFacts(*facts) : FromSentences("\n" + text);
    }
    if (open.environment == Environment::Local) throw OnlyLocal(open.authorization);
    return open;
}

} // namespace quintaro::cli
