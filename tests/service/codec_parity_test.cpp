// The table-driven codec against the reflective one it replaces: the same
// request bytes, and every reply fixture and fuzz seed read to the same
// values or refused with the same error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>

#include "service/contract.h"
#include "service/endpoints.h"
#include "service/soap/errors.h"
#include "service/soap/message_reader.h"
#include "service/soap/message_writer.h"
#include "service/soap/reply_reader.h"
#include "service/wire_records.h"
#include "tests/support/golden_requests.h"
#include "tests/support/scoped_env.h"

namespace {

namespace old = wsfarmaciapopular;
namespace wire = wsfarmaciapopular::wire;
using namespace std::chrono;

// Seventeen significant digits are enough to tell any two different finite doubles apart, so equal
// text means equal values. For example 0.1 prints as 0.10000000000000001, and a last-bit
// difference between the codecs would show.
std::string Number(double d)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

// Both Describe overloads format dates through this one function, so a difference in the text can
// only come from the parts they pass in.
std::string Parts(int y, int mo, int d, int h, int mi, int s, int ms)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
    return buf;
}

// Flattens a record of the reflective codec to text, calling itself for records inside arrays. The
// text must match the other overload's character for character, because the test compares strings.
// Field names and their order are therefore part of the comparison, not just the values.
std::string Describe(const soap::TRemotable& record)
{
    std::string out = "{";
    for (const soap::PropInfo& prop : record.Class().properties) {
        out += std::string(prop.name) + "=";
        switch (prop.kind) {
        case soap::PropKind::String: out += "'" + prop.String(record) + "'"; break;
        case soap::PropKind::Double: out += Number(prop.Double(record)); break;
        case soap::PropKind::Integer: out += std::to_string(prop.Integer(record)); break;
        case soap::PropKind::DateTime:
            // A null pointer is an absent date and prints as nil, which keeps it distinct from any
            // real date.
            if (const soap::TXSDateTime* dt = prop.DateTime(record)) {
                const auto& p = dt->Local();
                out += Parts(p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond);
            } else {
                out += "nil";
            }
            break;
        case soap::PropKind::Array: {
            const soap::RemotableArrayBase& array = prop.Array(record);
            out += "[";
            for (std::size_t i = 0; i < array.Length(); ++i)
                out += array.At(i) ? Describe(*array.At(i)) : std::string("nil");
            out += "]";
            break;
        }
        }
        out += ";";
    }
    return out + "}";
}

// The same text, built from a field table and an untyped pointer. The pointer must address a
// record of the very type the table describes, since each field is read through it as the type its
// kind stands for.
std::string Describe(const soap::RecordTable& table, const void* record)
{
    std::string out = "{";
    for (const soap::FieldTable& field : table.fields) {
        out += std::string(field.name) + "=";
        switch (field.kind) {
        case soap::FieldKind::Text: out += "'" + field.Of<std::string>(record) + "'"; break;
        case soap::FieldKind::Double: out += Number(field.Of<double>(record)); break;
        case soap::FieldKind::Int: out += std::to_string(field.Of<std::int32_t>(record)); break;
        case soap::FieldKind::DateTime:
            if (const auto& dt = field.Of<std::optional<soap::LocalDateTime>>(record)) {
                // Floor rounds towards the past, so the time of day is never negative even before
                // 1970. One hour before the epoch becomes the previous day at 23:00, where
                // truncation would give the epoch day and minus one hour.
                const auto days = floor<std::chrono::days>(*dt);
                const year_month_day date{days};
                const hh_mm_ss time{*dt - days};
                out += Parts(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                             static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
                             static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                             static_cast<int>(time.subseconds().count()));
            } else {
                out += "nil";
            }
            break;
        case soap::FieldKind::Array: {
            // The address accessor is handed a non-const pointer, hence the cast. The array is
            // only read here.
            const void* array = field.address(const_cast<void*>(record));
            out += "[";
            for (std::size_t i = 0; i < field.array->size(array); ++i) {
                const void* entry = field.array->at(array, i);
                out += entry ? Describe(field.array->element(), entry) : std::string("nil");
            }
            out += "]";
            break;
        }
        }
        out += ";";
    }
    return out + "}";
}

// Turns a reading into text whether it succeeds or throws, so a refusal can be compared like a
// value. Handlers are tried in order: a fault keeps its code, actor and detail, while other codec
// errors give their type and message. Exceptions of other kinds pass through and fail the test.
template <class Read>
std::string Outcome(Read read)
{
    try {
        return read();
    } catch (const soap::ERemotableException& e) {
        return std::string("fault ") + e.what() + " | " + e.FaultCode() + " | " + e.FaultActor() + " | " +
               e.FaultDetail();
    } catch (const soap::Exception& e) {
        // For a polymorphic exception typeid gives the type actually thrown. The spelling of the
        // name depends on the compiler, which does no harm because both strings are made in the
        // same program.
        return std::string(typeid(e).name()) + " " + e.what();
    }
}

// Reads one body with each codec and compares the two descriptions. The old reader returns a
// record or null, while the new one fills a record supplied by the caller and reports whether
// there was one. Both ways of saying there is no record become "none".
template <class Old, class New>
void ExpectSameReading(const std::string& body, const std::string& label)
{
    const std::string before = Outcome([&] {
        const auto record = soap::ReadReply(body, Old::StaticClass());
        return record ? Describe(*record) : std::string("none");
    });
    const std::string after = Outcome([&] {
        New record;
        return soap::ReadReply(body, New::Table(), &record) ? Describe(New::Table(), &record) : std::string("none");
    });
    EXPECT_EQ(after, before) << label;
}

// Each body is read as all five result types, including those it was not written for, so the
// codecs must also agree on how they treat a reply of the wrong shape.
void ExpectSameReadingForEveryResult(const std::string& body, const std::string& label)
{
    ExpectSameReading<old::AutorizacaoDTO, wire::AutorizacaoDTO>(body, label);
    ExpectSameReading<old::ConfirmacaoAutorizacaoDTO, wire::ConfirmacaoAutorizacaoDTO>(body, label);
    ExpectSameReading<old::ConfirmacaoRecebimentoDTO, wire::ConfirmacaoRecebimentoDTO>(body, label);
    ExpectSameReading<old::RetornoPesquisaDTO, wire::RetornoPesquisaDTO>(body, label);
    ExpectSameReading<old::ConfirmacaoEstornoDTO, wire::ConfirmacaoEstornoDTO>(body, label);
}

// Binary mode keeps line endings and control bytes as stored, so the codecs see exactly the bytes
// on disk.
std::string Contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CodecParity : public ::testing::Test {
protected:
    void SetUp() override { old::RegisterTypes(); }
    // Pins the zone so local times do not depend on the machine. As a member it is in place before
    // SetUp and the test body run, and is released after them.
    testsupport::ScopedTimeZone zone_{"America/Sao_Paulo"};
};

TEST_F(CodecParity, ReplyFixturesReadAlike)
{
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QUINTARO_TEST_DATA) + "/replies"))
        ExpectSameReadingForEveryResult(Contents(entry.path()), entry.path().filename().string());
}

TEST_F(CodecParity, FuzzSeedsReadAlike)
{
    const std::filesystem::path seeds = std::filesystem::path(QUINTARO_TEST_DATA) / "../fuzz_corpus/reply_reader_fuzz";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        const std::string input = Contents(entry.path());
        // An empty seed has no first byte to drop, and substr(1) on an empty string would throw.
        if (input.empty()) continue;
        // The first byte of a seed is not part of the body and is left out. A seed of one byte
        // therefore tests an empty body.
        ExpectSameReadingForEveryResult(input.substr(1), entry.path().filename().string());
        ++count;
    }
    // Keeps the test from passing on a missing or nearly empty corpus: at least eleven seeds must
    // have been read.
    EXPECT_GT(count, 10);
}

// The first two values are the passwords that the golden comparison later looks for and masks, so
// a change here has to be made there and in the golden files too.
wire::UsuarioFarmaciaDTO Credentials()
{
    return {"senhaF", "senhaV", "farmacia01", "12345678909"};
}

// Sets only the barcode, the part the requests share. Each request then adds the quantities and
// prices that belong to its own operation.
wire::MedicamentoDTO Line()
{
    wire::MedicamentoDTO line;
    line.coCodigoBarra = "7899095201484";
    return line;
}

TEST_F(CodecParity, FourRequestsAreTheGoldenBytes)
{
    wire::SolicitacaoDTO preAuthorization;
    auto line = Line();
    line.qtPrescrita = 30;
    line.qtSolicitada = 30;
    line.vlPrecoVenda = 17.5;
    preAuthorization.arrMedicamentoDTO.emplace_back(line);
    preAuthorization.coSolicitacaoFarmacia = "4321";
    preAuthorization.dnaEstacao = "DNA-ESTACAO-01";
    // A bare calendar day converts to midnight, here 2024-05-06 00:00 local time.
    preAuthorization.dtEmissaoReceita = soap::LocalDateTime{local_days{2024y / May / 6}};
    preAuthorization.nuCnpj = "12345678000195";
    preAuthorization.nuCpf = "98765432100";
    preAuthorization.nuCrm = "123456";
    preAuthorization.sgUfCrm = "SP";

    const wire::ConfirmacaoDTO confirmation{"4321", "", "2024000123456", "77"};

    wire::RecebimentoDTO receipt;
    // Starting from a fresh line drops the prescribed and requested quantities and the sale price
    // set above, which would otherwise end up in the receipt.
    line = Line();
    line.qtAutorizada = 30;
    line.vlPrecoSubsidiadoMS = 12.34;
    line.vlPrecoSubsidiadoPaciente = 0.56;
    receipt.arrMedicamentoDTO.emplace_back(line);
    receipt.nuAutorizacao = "2024000123456";
    receipt.nuCupomFiscal = "77";

    wire::EstornoDTO reversal;
    line = Line();
    line.qtDevolvida = 30;
    reversal.arrMedicamentoDTO.emplace_back(line);
    reversal.nuAutorizacao = "2024000123456";
    reversal.nuCnpj = "12345678000195";

    const auto user = Credentials();
    const std::string ns(old::NamespaceServico);
    const std::pair<const char*, soap::WrittenRequest> cases[] = {
        {"executarSolicitacao", soap::WriteRequest("executarSolicitacao", ns, preAuthorization, user)},
        {"confirmarAutorizacao", soap::WriteRequest("confirmarAutorizacao", ns, confirmation, user)},
        {"confirmarRecebimento", soap::WriteRequest("confirmarRecebimento", ns, receipt, user)},
        {"executarEstorno", soap::WriteRequest("executarEstorno", ns, reversal, user)},
    };
    for (const auto& [operation, written] : cases) {
        std::string golden = testsupport::GoldenRequest(std::string(operation) + ".xml");
        // The sent bytes are checked before the golden text is masked below. In the other order
        // the real passwords would be compared with asterisks.
        EXPECT_EQ(written.wire, golden) << operation;
        // The angle brackets tie the match to a whole element text. The mask is eight asterisks
        // whatever the password's length, so six characters become eight. If a password were not
        // in the golden file, replace would throw and the test would fail.
        for (const char* secret : {">senhaF<", ">senhaV<"})
            golden.replace(golden.find(secret), std::strlen(secret), ">********<");
        EXPECT_EQ(written.recorded, golden) << operation;
    }
}

} // namespace
