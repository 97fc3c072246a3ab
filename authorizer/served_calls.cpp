#include "authorizer/served_calls.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "base/wipe.h"

#include "authorizer/endpoints.h"
#include "authorizer/request_problem_text.h"
#include "soap/message_reader.h"
#include "soap/message_writer.h"
#include "soap/xml_text.h"

namespace authorizer {
namespace {

constexpr std::array<std::string_view, 5> kWireNames = {
    "executarSolicitacao", "confirmarAutorizacao", "confirmarRecebimento", "pesquisarAutorizacoes",
    "executarEstorno",
};
static_assert(std::variant_size_v<CallRequest> == kWireNames.size());
static_assert(std::variant_size_v<CallReply> == kWireNames.size());

// The in0 record of the operation at index I onwards.
template <std::size_t I = 0>
CallRequest ReadRequestRecord(const soap::ReceivedRequest& received, std::size_t index)
{
    if constexpr (I < std::variant_size_v<CallRequest>) {
        if (index != I) return ReadRequestRecord<I + 1>(received, index);
        using Record = std::variant_alternative_t<I, CallRequest>;
        std::optional<Record> record = received.Read<Record>("in0");
        if (!record)
            throw UnreadableCall("Falta o registro in0 (" + std::string(Record::Table().name) + ")",
                                 std::string(kWireNames[I]));
        return CallRequest(std::in_place_index<I>, std::move(*record));
    } else {
        throw std::logic_error("no such operation index");
    }
}

std::string Recorded(Operation operation, const CallRequest& request, const UsuarioFarmaciaDTO& credentials)
{
    return std::visit(
        [&](const auto& in0) {
            soap::WrittenRequest written = soap::WriteRequest(WireName(operation), ServiceNamespace, in0, credentials);
            // The wire copy holds the passwords in the clear.
            text::Wipe(written.wire);
            return std::move(written.recorded);
        },
        request);
}

// A fault's text may quote what the call sent: what XML cannot carry is
// written as '?'.
std::string Carried(std::string_view text)
{
    std::string carried(text);
    for (std::size_t from = 0; from < carried.size();) {
        const std::optional<soap::BadText> bad = soap::FindBadText(std::string_view(carried).substr(from));
        if (!bad) break;
        carried[from + bad->offset] = '?';
        from += bad->offset + 1;
    }
    return carried;
}

} // namespace

std::string_view WireName(Operation operation) { return kWireNames.at(static_cast<std::size_t>(operation)); }

std::optional<Operation> OperationNamed(std::string_view wireName)
{
    for (std::size_t i = 0; i < kWireNames.size(); ++i)
        if (kWireNames[i] == wireName) return static_cast<Operation>(i);
    return std::nullopt;
}

std::string_view CnpjIn(const CallRequest& request)
{
    return std::visit(
        [](const auto& record) -> std::string_view {
            if constexpr (requires { record.nuCnpj; }) return record.nuCnpj;
            else return {};
        },
        request);
}

std::string_view AuthorizationIn(const CallRequest& request)
{
    return std::visit(
        [](const auto& record) -> std::string_view {
            if constexpr (requires { record.nuAutorizacao; }) return record.nuAutorizacao;
            else return {};
        },
        request);
}

ReceivedCall ReadCall(std::string_view body)
{
    std::string name;
    try {
        const soap::ReceivedRequest received(body);
        name = std::string(received.Operation());
        const std::optional<Operation> operation = OperationNamed(name);
        if (!operation || received.OperationNamespace() != ServiceNamespace)
            throw UnreadableCall("Operação desconhecida: '" + name + "' no espaço de nomes '" +
                                     std::string(received.OperationNamespace()) + "'",
                                 name);
        std::optional<UsuarioFarmaciaDTO> credentials = received.Read<UsuarioFarmaciaDTO>("in1");
        if (!credentials) throw UnreadableCall("Falta o registro in1 (UsuarioFarmaciaDTO)", name);
        CallRequest request = ReadRequestRecord(received, static_cast<std::size_t>(*operation));
        std::string recorded = Recorded(*operation, request, *credentials);
        return {*operation, std::move(*credentials), std::move(request), std::move(recorded), body.size()};
    } catch (const UnreadableCall&) {
        throw;
    } catch (const base::Error& e) {
        // The codec's errors: not XML, a DTD, no operation, a value that is
        // not its field's type, references that loop.
        throw UnreadableCall(RequestProblemText(e), name);
    }
}

std::string WriteCallReply(const CallReply& reply)
{
    const std::string_view operation = kWireNames.at(reply.index());
    return std::visit(
        [&](const auto& record) {
            return soap::WriteReply(operation, ServiceNamespace, record.Table(), &record);
        },
        reply);
}

std::string WriteCallFault(std::string_view faultCode, std::string_view faultString)
{
    return soap::WriteFault(faultCode, Carried(faultString));
}

} // namespace authorizer
