// The request reader, as a stand-in service meets it, against whatever a
// client may send. The first byte picks the record in0 is read as ('0' to
// '4' in the order of the operations' requests below) and the reading (the
// lenient one, the next five values the service stack's), the rest is the
// request body. A request either gives its records or ends in one of the
// SOAP layer's errors with a message a person can read; anything else (an
// escaping exception, a crash, a sanitizer report, a leak) is a finding.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "soap/errors.h"
#include "soap/message_reader.h"
#include "authorizer/records.h"

namespace {

using namespace authorizer;

// Reads every value, so the sanitizers see each one.
void Visit(const soap::RecordTable& table, const void* record)
{
    volatile std::size_t sink = 0;
    for (const soap::FieldTable& field : table.fields) {
        switch (field.kind) {
        case soap::FieldKind::Text:
            for (char c : field.Of<std::string>(record)) sink = sink + static_cast<unsigned char>(c);
            break;
        case soap::FieldKind::Double:
            sink = sink + (field.Of<double>(record) == 0.0);
            break;
        case soap::FieldKind::Int:
            sink = sink + static_cast<std::size_t>(field.Of<std::int32_t>(record));
            break;
        case soap::FieldKind::DateTime:
            if (const auto& dt = field.Of<std::optional<soap::LocalDateTime>>(record)) {
                const auto day = std::chrono::floor<std::chrono::days>(*dt);
                if (!std::chrono::year_month_day{day}.ok() || *dt - day >= std::chrono::days{1}) std::abort();
            }
            break;
        case soap::FieldKind::Array: {
            const void* array = field.address(const_cast<void*>(record));
            for (std::size_t i = 0; i < field.array->size(array); ++i)
                if (const void* entry = field.array->at(array, i)) Visit(field.array->element(), entry);
            break;
        }
        }
    }
}

constexpr std::string_view kParameters[] = {"in0", "in1"};

template <class Record>
void ReadAndVisit(const soap::ReceivedRequest& request, std::size_t parameter)
{
    if (const auto record = request.ReadParameter<Record>(kParameters, parameter)) Visit(Record::Table(), &*record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const std::uint8_t pick = static_cast<std::uint8_t>(data[0] - '0');
        const soap::RecordTable* const records[] = {&SolicitacaoDTO::Table(), &ConfirmacaoDTO::Table(),
                                                    &RecebimentoDTO::Table(), &PesquisaDTO::Table(),
                                                    &EstornoDTO::Table(), &UsuarioFarmaciaDTO::Table()};
        const soap::ReceivedRequest request(
            body, {pick / 5 % 2 ? soap::Strictness::AsServiceStack : soap::Strictness::Lenient, records});
        if (request.Operation().empty()) std::abort();
        switch (pick % 5) {
        case 0: ReadAndVisit<SolicitacaoDTO>(request, 0); break;
        case 1: ReadAndVisit<ConfirmacaoDTO>(request, 0); break;
        case 2: ReadAndVisit<RecebimentoDTO>(request, 0); break;
        case 3: ReadAndVisit<PesquisaDTO>(request, 0); break;
        default: ReadAndVisit<EstornoDTO>(request, 0); break;
        }
        ReadAndVisit<UsuarioFarmaciaDTO>(request, 1);
    } catch (const soap::Exception& e) {
        if (std::string_view(e.what()).empty()) std::abort();
    }
    return 0;
}
