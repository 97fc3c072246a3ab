// The reply reader against whatever the network may hand it. The first byte
// picks the operation's reply record ('0' to '4' in the order of the
// operations below), the rest is the reply body. A reply either gives a
// record (or none), or ends in one of the SOAP layer's errors, with a
// message the operator can read; anything else (an escaping exception, a
// crash, a sanitizer report, a leak) is a finding.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "authorizer/records.h"
#include "soap/errors.h"
#include "soap/message_reader.h"

namespace {

using namespace authorizer;

// Reads every value, as a phase would, so the sanitizers see each one, and
// checks what the reader promises of it.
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

template <class Reply>
void ReadAndVisit(std::string_view body)
{
    if (const auto reply = soap::ReadReply<Reply>(body)) Visit(Reply::Table(), &*reply);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (static_cast<std::uint8_t>(data[0] - '0') % 5) {
        case 0: ReadAndVisit<AutorizacaoDTO>(body); break;
        case 1: ReadAndVisit<ConfirmacaoAutorizacaoDTO>(body); break;
        case 2: ReadAndVisit<ConfirmacaoRecebimentoDTO>(body); break;
        case 3: ReadAndVisit<RetornoPesquisaDTO>(body); break;
        default: ReadAndVisit<ConfirmacaoEstornoDTO>(body); break;
        }
    } catch (const soap::Exception& e) {
        // The error box shows this text; an empty one tells the operator nothing.
        if (std::string_view(e.what()).empty()) std::abort();
    }
    return 0;
}
