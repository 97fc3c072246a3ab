/*
 * Turns the events of a run, or of a reversal sent on its own, into a readable text record,
 * appended to the file as they happen. Text goes out through Write, which masks the known secrets,
 * makes the result printable and appends it. Write and Ending take no lock: outside the
 * constructors their callers hold mutex_, which guards the mask, the file and the pending failure
 * report. A failure has to be handed to FailureReported before RunEnded or ReversalEnded, because
 * Ending writes it out and then forgets it.
 */
#include "core/report/run_transcript.h"

#include <cstdio>
#include <ctime>

#include "core/report/error_text.h"
#include "core/report/record_facts.h"
#include "core/report/support_report.h"
#include "authorizer/message_text.h"

namespace quintaro {
namespace {

using Clock = std::chrono::system_clock;

// Local time with milliseconds, and the offset from UTC, such as " -0300", when withZone is set.
// strftime has no fraction of a second, so the milliseconds are worked out apart and put between
// the time and the zone.
std::string TimeText(Clock::time_point when, bool withZone)
{
    const std::time_t seconds = Clock::to_time_t(when);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    char zone[16] = "";
    if (withZone) std::strftime(zone, sizeof zone, " %z", &local);
    char full[96];
    std::snprintf(full, sizeof full, "%s.%03lld%s", text, static_cast<long long>(millis), zone);
    return full;
}

// The time of day of an entry, "[hh:mm:ss.mmm] ".
std::string Stamp()
{
    std::string stamp = "[";
    // Copies from position 11 on, which skips the ten characters of the date and the space after
    // it: what is left looks like "09:07:03.042".
    stamp.append(TimeText(Clock::now(), false), 11).append("] ");
    return stamp;
}

std::string TlsNames(tls::VersionSet versions)
{
    const std::string names = TlsVersionNames(versions);
    return names.empty() ? "as padrão da biblioteca TLS (nenhuma marcada)" : names;
}

// Each line of the text, indented.
std::string Indented(std::string_view text)
{
    std::string out;
    // A last line without a line break is given one, and a text that ends in a line break gets no
    // extra blank line. The indent also keeps a body's line from passing for a block heading,
    // which BlocksOf accepts only right after a line break.
    while (!text.empty()) {
        const auto end = text.find('\n');
        out += "    ";
        out += text.substr(0, end);
        out += '\n';
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

// A message body laid out for reading: indented XML when it is XML and not
// too large; else as it came, cut at the limit with the cut said. A body is
// masked before it is cut: a cut through a password would leave part of it.
std::string Body(std::string_view body, const SecretMask& mask)
{
    if (body.empty()) return "    (vazio)\n";
    // The size test and the total in the note use the body as it came, before masking. A cut
    // inside a UTF-8 character leaves stray bytes, which Printable later writes as escapes.
    // Shorter bodies are returned unmasked, as Write masks them.
    if (body.size() > kTranscriptBodyLimit)
        return Indented(std::string_view(mask.Apply(body)).substr(0, kTranscriptBodyLimit)) + "    [... cortado em " +
               std::to_string(kTranscriptBodyLimit) + " de " + std::to_string(body.size()) + " bytes]\n";
    if (const auto indented = authorizer::IndentedXml(body)) return Indented(*indented);
    return Indented(body);
}

// The length in bytes of the UTF-8 character s starts with, 2 to 4, or 0 when it is not valid or
// is ASCII. s must not be empty.
std::size_t ValidUtf8Length(std::string_view s)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    std::size_t length = 0;
    unsigned min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000;
    else return 0;
    if (s.size() < length) return 0;
    // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For
    // C3 A7 the lead gives 3, and 3 shifted by six bits with 0x27 added is 0xE7, the letter ç.
    unsigned code = lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b(i) & 0x3F);
    }
    // No overlong form, no surrogate, nothing past U+10FFFF.
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

} // namespace

// Line breaks, tabs, printable ASCII and valid UTF-8 pass through; any other byte becomes an
// escape such as \x1B. A backslash in the text is not escaped itself, so the result is for reading
// and cannot be turned back with certainty.
std::string Printable(std::string_view text)
{
    // Hand-written: no library here checks UTF-8 and escapes in one pass.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only the carriage return is dropped here; the next round copies the line feed. One that
        // stands alone is written as \x0D.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;  // a CRLF reads as a line break
            continue;
        }
        if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (const std::size_t length = c >= 0x80 ? ValidUtf8Length(text.substr(i)) : 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        // Just one byte is escaped before the check starts again, so a valid character right after
        // a bad byte is kept.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
        ++i;
    }
    return out;
}

namespace {

std::string HeadLines(const std::string& programName, const SupportFacts& head, const Credentials& known)
{
    std::string text = MachineLines(ThisMachine(programName));
    if (!head.address.empty())
        text += "Endereço do serviço: " + head.address + "\n" + "Ambiente do teste: " +
                EnvironmentTitle(head.environment) + "\n";
    if (!known.cnpj.empty()) text += "CNPJ da farmácia: " + known.cnpj + "\n";
    if (!known.pharmacyLogin.empty()) text += "Login da farmácia: " + known.pharmacyLogin + "\n";
    return text;
}

} // namespace

RunTranscript::RunTranscript(TranscriptFile file, const std::string& programName, const RunChoices& choices,
                             const SupportFacts& head, const Credentials& known)
    : file_(std::move(file))
{
    // The passwords first: a CNPJ or a login may hold one.
    mask_.Add(known.pharmacyPassword);
    mask_.Add(known.sellerPassword);
    Write(programName + " " + QUINTARO_VERSION + kRecordHeading + "teste\n" + HeadLines(programName, head, known) +
          "Início: " + TimeText(Clock::now(), true) + "\n" +
          "Comprador: " + choices.buyerCpf + "\n" +
          "Medicamento: " + choices.barcode + "\n" +
          "Versões de TLS da fase 1: " + TlsNames(choices.tlsVersions) + "\n" +
          "Enviar hora: " + (choices.sendTimeOfDay ? "sim" : "não") + "\n" +
          "As senhas aparecem como " + kSecretMark + ".\n\n");
}

// The record of a reversal sent on its own. reversalOnly_ makes RunEnded say that the reversal was
// approved, not the four phases.
RunTranscript::RunTranscript(TranscriptFile file, const OpenAuthorization& reversal, const std::string& programName,
                             const SupportFacts& head, const Credentials& known)
    : file_(std::move(file)), reversalOnly_(true)
{
    mask_.Add(known.pharmacyPassword);
    mask_.Add(known.sellerPassword);
    Write(programName + " " + QUINTARO_VERSION + kRecordHeading + "estorno\n" + HeadLines(programName, head, known) +
          "Início: " + TimeText(Clock::now(), true) + "\n" +
          "Autorização: " + reversal.authorization + "\n" +
          kCnpjLabel + reversal.cnpj + "\n" +
          "Medicamento: " + reversal.barcode + "\n" +
          kEnvironmentLabel + EnvironmentName(reversal.environment) + "\n" +
          "As senhas aparecem como " + kSecretMark + ".\n\n");
}

// A secret has to be added before the text that holds it is written, because masking happens on
// the way to the file.
void RunTranscript::AddSecret(std::string_view secret)
{
    const std::lock_guard lock(mutex_);
    mask_.Add(secret);
}

std::string RunTranscript::Masked(std::string_view text) const
{
    const std::lock_guard lock(mutex_);
    return mask_.Apply(text);
}

// Masking comes before Printable: escaping first could change the bytes of a password, and the
// mask would no longer find it.
void RunTranscript::Write(const std::string& text)
{
    file_.Append(Printable(mask_.Apply(text)));
}

// Takes the lock itself, so methods that already hold it call Write instead. The time is read
// under the lock, so that entries from several threads are stamped in the order they are written.
void RunTranscript::Line(const std::string& text)
{
    const std::lock_guard lock(mutex_);
    Write(Stamp() + text + "\n");
}

void RunTranscript::StatusChanged(const std::string& text) { Line("Status: " + text); }

void RunTranscript::CountdownStep(int, const std::string& text) { StatusChanged(text); }

void RunTranscript::Refused(Phase phase, const std::string& message)
{
    Line("Fase " + std::to_string(static_cast<int>(phase)) + " recusada pelo serviço: " + message);
}

void RunTranscript::Succeeded(const std::string& message) { Line(message); }

// Written without a stamp, since the block's heading must stand on a line of its own to be found
// again.
void RunTranscript::Granted(const OpenAuthorization& open)
{
    const std::lock_guard lock(mutex_);
    Write(GrantedFactsBlock(open));
}

void RunTranscript::Failed(Phase phase, const std::exception_ptr& error)
{
    Line("Erro na fase " + std::to_string(static_cast<int>(phase)) + ": " + ErrorBoxText(error));
}

void RunTranscript::CallStarted(Phase phase)
{
    Line("Fase " + std::to_string(static_cast<int>(phase)) + ": " + OperationName(phase));
}

void RunTranscript::StationToolRan(const StationDna& station)
{
    std::string command;
    // Arguments are joined with single spaces and no quotes, so one that contains a space reads
    // like two.
    for (const std::string& argument : station.arguments) command += (command.empty() ? "" : " ") + argument;
    const std::lock_guard lock(mutex_);
    std::string text = Stamp() + "Ferramenta da estação: " + command + "\n" + "  Saída:\n" + Indented(station.output);
    // Kept for the technician, never part of the DNA.
    if (!station.errorOutput.empty()) text += "  Erro padrão:\n" + Indented(station.errorOutput);
    Write(text);
}

// Writes nothing; it only teaches the mask the passwords this phase's fields hold. It must come
// before CallExchanged for that phase, whose bodies may carry them.
void RunTranscript::PhaseFieldsRead(const Credentials& fields)
{
    const std::lock_guard lock(mutex_);
    mask_.Add(fields.pharmacyPassword);
    mask_.Add(fields.sellerPassword);
}

// The whole exchange goes out in one Write, so no other entry can land in the middle of it. The
// lock is taken before the text is built because Body reads the mask.
void RunTranscript::CallExchanged(Phase phase, const base::ExchangeRecord& exchange)
{
    const std::lock_guard lock(mutex_);
    std::string text = "\n== Fase " + std::to_string(static_cast<int>(phase)) + ": " + OperationName(phase) +
                       " ==\n" + exchange.method + " " + exchange.url + "\n" + "Início: " +
                       TimeText(exchange.started, true) + ", duração: " + std::to_string(exchange.duration.count()) +
                       " ms\n";
    if (!exchange.tlsVersion.empty()) text += "TLS: " + exchange.tlsVersion + ", cifra " + exchange.cipher + "\n";
    if (!exchange.certSubject.empty()) {
        text += "Certificado do servidor: " + exchange.certSubject + "\n  emitido por: " + exchange.certIssuer + "\n";
        if (exchange.certNotAfter) text += "  válido até: " + TimeText(*exchange.certNotAfter, true) + "\n";
    }
    if (!exchange.certificateProblem.empty()) text += "Problema no certificado: " + exchange.certificateProblem + "\n";
    text += "Cabeçalhos enviados:\n";
    for (const std::string& line : exchange.requestHeaders) text += "  > " + line + "\n";
    text += "Pedido:\n" + Body(exchange.requestBody, mask_);
    text += "Cabeçalhos recebidos:\n";
    for (const std::string& line : exchange.responseHeaders) text += "  < " + line + "\n";
    text += "Resposta:\n" + Body(exchange.responseBody, mask_);
    if (!exchange.error.empty()) text += "Erro: " + exchange.error + "\n";
    text += "\n";
    Write(text);
}

void RunTranscript::FailureReported(const FailureReport& report)
{
    const std::lock_guard lock(mutex_);
    // Kept until the next RunEnded or ReversalEnded writes it; a second report before then
    // replaces it.
    failure_ = report;
}

void RunTranscript::RunEnded(const RunOutcome& outcome)
{
    std::string text = std::string("\n") + kResultLabel;
    const std::string phase = std::to_string(static_cast<int>(outcome.phase));
    switch (outcome.result) {
    case RunResult::Approved: text += reversalOnly_ ? "estorno aprovado\n" : "aprovado nas quatro fases\n"; break;
    case RunResult::Refused: text += "recusado pelo serviço na fase " + phase + ": " + outcome.message + "\n"; break;
    case RunResult::Aborted: text += "interrompido na fase " + phase + "\n"; break;
    case RunResult::Error: text += "erro na fase " + phase + ": " + ErrorBoxText(outcome.error) + "\n"; break;
    }
    // The text so far came from the outcome alone; the lock is needed from here on because Ending
    // reads and clears failure_.
    const std::lock_guard lock(mutex_);
    Write(text + Ending(outcome));
}

// For the reversal that follows a stopped run. RunEnded has cleared the run's own failure if it
// came first, so a failure shown here is one reported since.
void RunTranscript::ReversalEnded(const RunOutcome& outcome)
{
    std::string text = "\nEstorno enviado porque o teste parou: ";
    switch (outcome.result) {
    case RunResult::Approved: text += "aprovado\n"; break;
    case RunResult::Refused: text += "recusado pelo serviço: " + outcome.message + "\n"; break;
    case RunResult::Aborted: text += "interrompido\n"; break;
    case RunResult::Error: text += "erro: " + ErrorBoxText(outcome.error) + "\n"; break;
    }
    const std::lock_guard lock(mutex_);
    Write(text + Ending(outcome));
}

// Goes through Write like the rest, since RecordFactsBlock leaves passwords unmasked. The escaped
// line breaks are plain ASCII and pass Printable unchanged.
void RunTranscript::FactsKept(const SupportFacts& facts)
{
    const std::lock_guard lock(mutex_);
    Write(RecordFactsBlock(facts));
}

std::string RunTranscript::Ending(const RunOutcome& outcome)
{
    std::string text;
    // An aborted run gets no account of a failure, but a sale it leaves open is still written
    // below.
    if (failure_ && outcome.result != RunResult::Aborted) {
        text += failure_->headline + "\n" + "Tipo de falha: " + failure_->id + "\n" + failure_->explanation + "\n";
        if (!failure_->serviceReason.empty()) text += kServiceReasonLabel + failure_->serviceReason + "\n";
        if (!failure_->toolErrorOutput.empty())
            text += std::string(kToolErrorOutputLabel) + "\n" + Indented(failure_->toolErrorOutput);
    }
    // The reversal is written twice: as a labelled line for people and as a block for
    // AuthorizationFactsOf.
    if (!outcome.reversed.empty())
        text += kReversedLabel + outcome.reversed + "\n" + ReversedFactsBlock(outcome.reversed);
    // These are labelled lines for the reader, not a block. An unknown granting time shows as "-",
    // while an empty address leaves its line out.
    if (failure_ && failure_->unreversed) {
        const OpenAuthorization& open = *failure_->unreversed;
        text += std::string("\n") + kUnreversedLabel + open.authorization + "\n" + kCnpjLabel + open.cnpj + "\n" +
                kBarcodeLabel + open.barcode + "\n" + kEnvironmentLabel + EnvironmentName(open.environment) + "\n" +
                kGrantedAtLabel + (open.grantedAt ? UtcTimeText(*open.grantedAt) : std::string("-")) + "\n" +
                (open.address.empty() ? std::string() : kAddressLabel + open.address + "\n") +
                failure_->unreversedExplanation + "\n";
    }
    // Without this, a ReversalEnded after RunEnded would write the same failure and the same open
    // sale again.
    failure_.reset();
    return text;
}

} // namespace quintaro
