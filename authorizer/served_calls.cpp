#include "authorizer/served_calls.h"

#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <utility>

#include "base/wipe.h"

#include "authorizer/endpoints.h"
#include "authorizer/request_problem_text.h"
#include "soap/errors.h"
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

// The parameters as the service's description names them.
constexpr std::array<std::string_view, 2> kParameterNames = {"in0", "in1"};

// The Java package the service's stack maps the service's namespace to,
// which its fault texts name the records' classes by.
constexpr std::string_view kJavaPackage = "org.datasus.service.";

// Every record the service's description declares, which an xsi:type may
// name. UsuarioDTO has the fields of UsuarioFarmaciaDTO, its subtype.
std::span<const soap::RecordTable* const> DescribedRecords()
{
    static const soap::RecordTable usuario{"UsuarioDTO", UsuarioFarmaciaDTO::Table().fields};
    static const std::array<const soap::RecordTable*, 14> records = {
        &MedicamentoDTO::Table(),         &SolicitacaoDTO::Table(),  &AutorizacaoDTO::Table(),
        &ConfirmacaoDTO::Table(),         &ConfirmacaoAutorizacaoDTO::Table(), &RecebimentoDTO::Table(),
        &ConfirmacaoRecebimentoDTO::Table(), &EstornoDTO::Table(),   &ConfirmacaoEstornoDTO::Table(),
        &PesquisaDTO::Table(),            &ItemPesquisaDTO::Table(), &RetornoPesquisaDTO::Table(),
        &usuario,                         &UsuarioFarmaciaDTO::Table(),
    };
    return records;
}

// The fault text the service's stack gives a call it refuses to read.
std::string StackWords(const soap::RefusedRequest::Facts& facts)
{
    using Reason = soap::RefusedRequest::Reason;
    switch (facts.reason) {
    case Reason::UnknownElement:
        return "org.xml.sax.SAXException: Invalid element in " + std::string(kJavaPackage) + facts.record + " - " +
               facts.element;
    case Reason::WrongValueType:
        return "java.lang.IllegalArgumentException: argument type mismatch";
    case Reason::WrongRecordType:
        return "org.xml.sax.SAXException: Bad types (class " + std::string(kJavaPackage) + facts.found + " -> class " +
               std::string(kJavaPackage) + facts.record + ")";
    case Reason::ElementInValue:
        return "org.xml.sax.SAXException: SimpleDeserializer encountered a child element, which is NOT expected, in "
               "something it was trying to deserialize.";
    case Reason::EmptyNumber:
        return "java.lang.NullPointerException: Cannot invoke \"Object.getClass()\" because \"value\" is null";
    case Reason::BadNumber:
        // The stack quotes the text sent, which may be a password: the
        // element's name stands in its place.
        return "java.lang.NumberFormatException: For input string in " + facts.element;
    case Reason::BadDateTime:
        return "java.lang.NumberFormatException: Invalid date/time";
    }
    return {};
}

// The operation a name calls: its exact name, or for the service's stack
// also the name with its first letter's case changed.
std::optional<Operation> OperationCalled(std::string_view name, Strictness strictness)
{
    if (const auto exact = OperationNamed(name)) return exact;
    if (strictness == Strictness::Lenient || name.empty()) return std::nullopt;
    std::string other(name);
    const char first = other[0];
    other[0] = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A')
                                            : first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first;
    return OperationNamed(other);
}

// The in0 record of the operation at index I onwards.
template <std::size_t I = 0>
CallRequest ReadRequestRecord(const soap::ReceivedRequest& received, std::size_t index)
{
    if constexpr (I < std::variant_size_v<CallRequest>) {
        if (index != I) return ReadRequestRecord<I + 1>(received, index);
        using Record = std::variant_alternative_t<I, CallRequest>;
        std::optional<Record> record = received.ReadParameter<Record>(kParameterNames, 0);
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

ReceivedCall ReadCall(std::string_view body, Strictness strictness, MaskedCopy copy)
{
    std::string name;
    try {
        const soap::ReceivedRequest received(
            body, {strictness == Strictness::Lenient ? soap::Strictness::Lenient : soap::Strictness::AsServiceStack,
                   DescribedRecords()});
        name = std::string(received.Operation());
        const std::optional<Operation> operation = OperationCalled(name, strictness);
        if (strictness == Strictness::AsServiceStack) {
            if (!operation) throw UnreadableCall("No such operation '" + name + "'", name, kClientFault, true);
            // The stack finds no operation of that many parameters.
            if (received.AccessorCount() > kParameterNames.size())
                throw UnreadableCall("No such operation '" + name + "'", name, kServerUserFault, true);
        } else if (!operation || received.OperationNamespace() != ServiceNamespace) {
            throw UnreadableCall("Operação desconhecida: '" + name + "' no espaço de nomes '" +
                                     std::string(received.OperationNamespace()) + "'",
                                 name);
        }
        std::optional<UsuarioFarmaciaDTO> credentials = received.ReadParameter<UsuarioFarmaciaDTO>(kParameterNames, 1);
        if (!credentials) throw UnreadableCall("Falta o registro in1 (UsuarioFarmaciaDTO)", name);
        CallRequest request = ReadRequestRecord(received, static_cast<std::size_t>(*operation));
        std::string recorded = copy == MaskedCopy::Written ? Recorded(*operation, request, *credentials) : std::string();
        return {*operation, name, std::move(*credentials), std::move(request), std::move(recorded), body.size()};
    } catch (const UnreadableCall&) {
        throw;
    } catch (const soap::RefusedRequest& e) {
        throw UnreadableCall(StackWords(e.What()), name, kServerUserFault, true);
    } catch (const base::Error& e) {
        // The codec's errors: not XML, a DTD, no operation, a value that is
        // not its field's type, references that loop.
        throw UnreadableCall(RequestProblemText(e), name);
    }
}

std::string WriteCallReply(const CallReply& reply, std::string_view operationName)
{
    const std::string_view operation = operationName.empty() ? kWireNames.at(reply.index()) : operationName;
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
