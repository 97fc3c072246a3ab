// The facts a record keeps for its report, and those of the sale its run
// opened, are read back as they were written, whatever their values hold; a
// block cut short or naming what no version knows gives nothing rather than a
// wrong report or a wrong reversal.
#include <gtest/gtest.h>

#include <string>

#include "core/report/failure_explanation.h"
#include "core/report/record_facts.h"

namespace {

using quintaro::Environment;
using quintaro::FailureClass;
using quintaro::Phase;
using quintaro::RecordFactsBlock;
using quintaro::RecordFactsOf;
using quintaro::SupportFacts;

// A finished run with no failure, which the tests copy and then alter.
// ABlockThatCannotBeTrustedGivesNothing searches the written block for text made from these
// values, such as "call: 1 154 TLS 1.2" and "environment: production", so a change here has to be
// repeated there.
SupportFacts Facts()
{
    SupportFacts facts;
    facts.machine = {"quintaro-cli", "1.2.3", "Linux 6.1 x86_64 (Debian GNU/Linux 12 (bookworm))",
                     "libcurl 7.88.1, OpenSSL 3.0.11"};
    facts.address = "https://autorizador.exemplo/servico";
    facts.environment = Environment::Production;
    facts.cnpj = "12.345.678/0001-95";
    // The login holds the same colon and space that part a key from its value, and a letter
    // outside ASCII; both have to come back as part of the value.
    facts.login = "farmácia: 01";
    facts.sellerCpf = "123.456.789-09";
    // One call has a duration and a TLS version, the other a duration of zero and no version: zero
    // has to come back as zero, and a missing version as missing rather than as empty text.
    facts.steps = {{Phase::PreAuthorization, std::chrono::milliseconds(154), "TLS 1.2"},
                   {Phase::AuthorizationConfirmation, std::chrono::milliseconds(0), std::nullopt}};
    facts.message = "Teste realizado com sucesso!!!";
    return facts;
}

// The environment, the address and the form of the CNPJ differ from those in Facts(), so a reader
// that mixed the sale's values with the report's own would be caught by the comparison.
quintaro::OpenAuthorization Sale()
{
    return {"2026000000000001", "12345678000195", "7899095201484", Environment::Homologation,
            quintaro::UtcTimeFrom("2026-12-18T07:59:01Z"), "https://127.0.0.1:8443/servico"};
}

// Fills each part of a failure that ExpectSame compares, the open sale included. The service
// reason ends in a backslash and the letter n, not in a line break, so the two have to be kept
// apart when the block is written and read.
quintaro::FailureReport Failure()
{
    quintaro::FailureReport failure;
    failure.kind = FailureClass::ServiceRefusal;
    failure.id = std::string(quintaro::FailureId(failure.kind));
    failure.headline = "A fase 2 de 4, confirmação da autorização, foi recusada pelo serviço.";
    failure.explanation = "O serviço recusou.";
    // Line breaks, a backslash and what looks like the block's own end.
    failure.serviceReason = "linha 1\nend\nC:\\pasta\\n";
    failure.unreversed = Sale();
    failure.unreversedExplanation = "Estorne-a.";
    return failure;
}

// Compares field by field, so that a failed test names the field. The ASSERT lines leave only this
// function, so the calling loop still goes on to its next case.
void ExpectSame(const SupportFacts& read, const SupportFacts& written)
{
    EXPECT_EQ(read.machine.program, written.machine.program);
    EXPECT_EQ(read.machine.version, written.machine.version);
    EXPECT_EQ(read.machine.system, written.machine.system);
    EXPECT_EQ(read.machine.libraries, written.machine.libraries);
    EXPECT_EQ(read.address, written.address);
    EXPECT_EQ(read.environment, written.environment);
    EXPECT_EQ(read.cnpj, written.cnpj);
    EXPECT_EQ(read.login, written.login);
    EXPECT_EQ(read.sellerCpf, written.sellerCpf);
    // The sizes have to match before the loop, which indexes both lists by the length of the one
    // read.
    ASSERT_EQ(read.steps.size(), written.steps.size());
    for (std::size_t i = 0; i < read.steps.size(); ++i) {
        EXPECT_EQ(read.steps[i].phase, written.steps[i].phase);
        EXPECT_EQ(read.steps[i].duration, written.steps[i].duration);
        EXPECT_EQ(read.steps[i].tlsVersion, written.steps[i].tlsVersion);
    }
    EXPECT_EQ(read.message, written.message);
    ASSERT_EQ(read.failure.has_value(), written.failure.has_value());
    if (!read.failure) return;
    EXPECT_EQ(read.failure->kind, written.failure->kind);
    EXPECT_EQ(read.failure->id, written.failure->id);
    EXPECT_EQ(read.failure->headline, written.failure->headline);
    EXPECT_EQ(read.failure->explanation, written.failure->explanation);
    EXPECT_EQ(read.failure->serviceReason, written.failure->serviceReason);
    ASSERT_EQ(read.failure->unreversed.has_value(), written.failure->unreversed.has_value());
    if (read.failure->unreversed) {
        EXPECT_EQ(*read.failure->unreversed, *written.failure->unreversed);
    }
    EXPECT_EQ(read.failure->unreversedExplanation, written.failure->unreversedExplanation);
    // The report made from what was read is the one made from what was written.
    EXPECT_EQ(quintaro::SupportReport(read), quintaro::SupportReport(written));
}

TEST(RecordFacts, AreReadBackAsWritten)
{
    SupportFacts approved = Facts();
    SupportFacts refused = Facts();
    refused.message = "Autorização não encontrada";
    refused.failure = Failure();
    SupportFacts interrupted = Facts();
    interrupted.message = "Teste interrompido por SIGINT";
    // Leaves the explanation, the service reason and the sale at their defaults, so this case
    // covers a failure with parts that were not filled.
    interrupted.failure.emplace();
    interrupted.failure->kind = FailureClass::Interrupted;
    interrupted.failure->id = std::string(quintaro::FailureId(FailureClass::Interrupted));
    interrupted.failure->headline = "A fase 1 de 4, pré-autorização, foi interrompida.";
    SupportFacts noCalls = Facts();
    noCalls.steps.clear();
    noCalls.environment = Environment::Local;

    const struct {
        const char* what;
        SupportFacts facts;
    } cases[] = {{"approved", approved}, {"refused, left open", refused}, {"interrupted", interrupted},
                 {"no call made", noCalls}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Amid a record, as a record holds it.
        const std::string record = "quintaro-cli 1.2.3: registro de um teste\nResultado: x\n" +
                                   RecordFactsBlock(c.facts) + "\nEstorno enviado porque o teste parou: aprovado\n";
        const auto read = RecordFactsOf(record);
        // Stops the test here, because the next line dereferences the result.
        ASSERT_TRUE(read.has_value()) << record;
        ExpectSame(*read, c.facts);
    }
}

// The two blocks differ only in their message and follow each other with nothing between, so the
// message read tells which block was used.
TEST(RecordFacts, TheLastBlockCounts)
{
    SupportFacts first = Facts();
    SupportFacts last = Facts();
    last.message = "o último";
    const auto read = RecordFactsOf(RecordFactsBlock(first) + RecordFactsBlock(last));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->message, "o último");
}

TEST(RecordFacts, ABlockThatCannotBeTrustedGivesNothing)
{
    SupportFacts refused = Facts();
    refused.failure = Failure();
    const std::string block = RecordFactsBlock(refused);
    // Works on a fresh copy, so each case carries one change. If the text to replace is not in the
    // block, find gives npos and replace throws std::out_of_range, so a case made stale by a
    // change of format fails instead of testing an undamaged block.
    const auto replaced = [&block](const std::string& from, const std::string& to) {
        std::string text = block;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The first cut uses rfind because the service reason holds the word end as well, and the
    // closing line is the last. The second keeps the nine characters of "message: " and three
    // more, so the record stops inside a line.
    const struct {
        const char* what;
        std::string record;
    } cases[] = {
        {"none", "quintaro-cli 1.0.0: registro de um teste\nResultado: aprovado nas quatro fases\n"},
        {"cut before its end", block.substr(0, block.rfind("end\n"))},
        {"cut within a line", block.substr(0, block.find("message: ") + 12)},
        {"a class no version has", replaced("failure_class: service_refusal", "failure_class: nova_classe")},
        {"an environment no version has", replaced("environment: production", "environment: marte")},
        {"a call with no duration", replaced("call: 1 154 TLS 1.2", "call: 1 TLS 1.2")},
        {"a call of a fifth phase", replaced("call: 1 154 TLS 1.2", "call: 5 154 TLS 1.2")},
        {"a line that is no key and value", replaced("cnpj: ", "cnpj ")},
        {"a sale's block alone, as a run cut short leaves", quintaro::GrantedFactsBlock(Sale())},
    };
    for (const auto& c : cases) EXPECT_FALSE(RecordFactsOf(c.record).has_value()) << c.what << ":\n" << c.record;
}

// A grant opens the sale, a reversal closes it and leaves its number in reversed, and a later
// grant opens it again without clearing that number. A complete block with a bad value still gives
// a result, but with whole false and no sale; a block without its end counts as no block.
TEST(RecordFacts, TheSaleLeftOpenIsTheLastWordOnIt)
{
    using quintaro::GrantedFactsBlock;
    using quintaro::ReversedFactsBlock;
    SupportFacts refused = Facts();
    refused.failure = Failure();
    quintaro::OpenAuthorization unknownTime = Sale();
    unknownTime.grantedAt.reset();
    unknownTime.address.clear();
    const std::string granted = GrantedFactsBlock(Sale());
    const std::string reversed = ReversedFactsBlock("2026000000000001");
    std::string damaged = granted;
    // Twelve is the length of "homologation", so the whole value is replaced while the block keeps
    // its key and its end.
    damaged.replace(damaged.find("homologation"), 12, "marte");
    // The report's block as the version before the sale's keys wrote it.
    std::string numberOnly = RecordFactsBlock(refused);
    // Cuts from the CNPJ key up to the explanation key, which leaves the sale's number in place.
    // Both positions are found before anything is erased.
    numberOnly.erase(numberOnly.find("unreversed_cnpj: "),
                     numberOnly.find("unreversed_explanation: ") - numberOnly.find("unreversed_cnpj: "));

    const struct {
        const char* what;
        std::string record;
        bool said;  // some block speaks of the sale
        std::optional<quintaro::OpenAuthorization> open;
        std::string reversed;
        bool whole;
    } cases[] = {
        {"granted, cut short", "x\n" + granted + "[08:00] Status: Aguardando", true, Sale(), "", true},
        {"granted, then reversed", granted + reversed, true, std::nullopt, "2026000000000001", true},
        {"reversed, then granted again", granted + reversed + granted, true, Sale(), "2026000000000001", true},
        {"left open at the end", granted + RecordFactsBlock(refused), true, Sale(), "", true},
        {"with no time or address", GrantedFactsBlock(unknownTime), true, unknownTime, "", true},
        {"a sale's block that cannot be trusted", damaged, true, std::nullopt, "", false},
        {"a sale's block cut before its end", granted.substr(0, granted.rfind("end\n")), false, {}, "", true},
        {"the number alone, as before", numberOnly, false, {}, "", true},
        {"no sale at all", RecordFactsBlock(Facts()), false, {}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = quintaro::AuthorizationFactsOf(c.record);
        ASSERT_EQ(read.has_value(), c.said) << c.record;
        // Where no block speaks of the sale there is nothing to dereference, so the last three
        // columns of those cases are not compared.
        if (!read) continue;
        EXPECT_EQ(read->open, c.open);
        EXPECT_EQ(read->reversed, c.reversed);
        EXPECT_EQ(read->whole, c.whole);
    }
}

} // namespace
