// The reply reader against whatever the network may hand it. The first byte
// picks the operation's result class ('0' to '4' in the order of the
// contract's operations below), the rest is the reply body. A reply
// either gives a record of that class (or none), or ends in one of the SOAP
// layer's errors, with a message the operator can read; anything else (an
// escaping exception, a crash, a sanitizer report, a leak) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/contract.h"
#include "service/records.h"
#include "service/soap/errors.h"
#include "service/soap/reply_reader.h"

namespace {

using namespace wsfarmaciapopular;

const soap::ClassInfo& ResultClass(std::uint8_t selector)
{
    switch (static_cast<std::uint8_t>(selector - '0') % 5) {
    case 0: return AutorizacaoDTO::StaticClass();
    case 1: return ConfirmacaoAutorizacaoDTO::StaticClass();
    case 2: return ConfirmacaoRecebimentoDTO::StaticClass();
    case 3: return RetornoPesquisaDTO::StaticClass();
    default: return ConfirmacaoEstornoDTO::StaticClass();
    }
}

bool ValidParts(const soap::DateTimeParts& p)
{
    return p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= 31 && p.hour >= 0 && p.hour <= 23 &&
           p.minute >= 0 && p.minute <= 59 && p.second >= 0 && p.second <= 59 && p.millisecond >= 0 &&
           p.millisecond <= 999;
}

// Reads every value of the record, as a phase would, so the sanitizers see
// each one, and checks what the reader promises of it.
void Visit(const soap::TRemotable& record, const soap::ClassInfo& expected)
{
    if (!record.Class().InheritsFrom(expected)) std::abort();
    volatile std::size_t sink = 0;
    for (const soap::PropInfo& prop : record.Class().properties) {
        switch (prop.kind) {
        case soap::PropKind::String:
            for (char c : prop.String(record)) sink = sink + static_cast<unsigned char>(c);
            break;
        case soap::PropKind::Double:
            sink = sink + (prop.Double(record) == 0.0);
            break;
        case soap::PropKind::Integer:
            sink = sink + static_cast<std::size_t>(prop.Integer(record));
            break;
        case soap::PropKind::DateTime:
            if (const soap::TXSDateTime* dt = prop.DateTime(record); dt && !ValidParts(dt->Local())) std::abort();
            break;
        case soap::PropKind::Array: {
            const soap::RemotableArrayBase& array = prop.Array(record);
            for (std::size_t i = 0; i < array.Length(); ++i)
                if (const soap::TRemotable* element = array.At(i)) Visit(*element, prop.arrayType->element());
            break;
        }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const soap::ClassInfo& expected = ResultClass(data[0]);
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (const auto record = soap::ReadReply(body, expected)) Visit(*record, expected);
    } catch (const soap::Exception& e) {
        // The error box shows this text; an empty one tells the operator nothing.
        if (std::string_view(e.what()).empty()) std::abort();
    }
    return 0;
}
