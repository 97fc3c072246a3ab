// Calls to the contract's handler as the program makes them: each request
// written by soap::WriteRequest with the real records, each reply read by
// soap::ReadReply into the operation's reply record.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "authorizer/endpoints.h"
#include "authorizer/served_calls.h"
#include "soap/errors.h"
#include "base/local_time.h"
#include "soap/message_reader.h"
#include "soap/message_writer.h"
#include "standin/accounts.h"
#include "standin/call_handler.h"
#include "standin/check_digits.h"
#include "tests/standin/trial_sale.h"

namespace standintest {

using namespace authorizer;

inline constexpr char kOtherCnpj[] = "11222333000181"; // valid too
inline constexpr char kOtherBarcode[] = "7898331960390";

inline standin::ContractSettings TrialSettings()
{
    standin::ContractSettings settings;
    settings.accounts = standin::Trial().accounts;
    return settings;
}

template <class Request, std::size_t I = 0>
constexpr std::size_t IndexOf()
{
    if constexpr (std::is_same_v<std::variant_alternative_t<I, CallRequest>, Request>) return I;
    else return IndexOf<Request, I + 1>();
}
template <class Request>
using ReplyTo = std::variant_alternative_t<IndexOf<Request>(), CallReply>;
template <class Request>
std::string_view OperationOf()
{
    return WireName(static_cast<Operation>(IndexOf<Request>()));
}

template <class Request>
standin::HandledCall Handle(standin::CallHandler& handler, const Request& request,
                            const UsuarioFarmaciaDTO& user = TrialCredentials())
{
    return handler.Handle(soap::WriteRequest(OperationOf<Request>(), ServiceNamespace, request, user).wire);
}

// The reply record; fails the test when the answer is no reply.
template <class Request>
ReplyTo<Request> Call(standin::CallHandler& handler, const Request& request,
                      const UsuarioFarmaciaDTO& user = TrialCredentials())
{
    const standin::HandledCall handled = Handle(handler, request, user);
    EXPECT_EQ(handled.answer.status, 200) << handled.answer.body;
    std::optional<ReplyTo<Request>> reply = soap::ReadReply<ReplyTo<Request>>(handled.answer.body);
    if (!reply) throw std::runtime_error("no reply record in " + handled.answer.body);
    return std::move(*reply);
}

inline ConfirmacaoDTO Confirmation(const AutorizacaoDTO& granted, std::string coupon = "815")
{
    ConfirmacaoDTO request;
    request.coSolicitacaoFarmacia = granted.coSolicitacaoFarmacia;
    request.nuAutorizacao = granted.nuAutorizacao;
    request.nuCupomFiscal = std::move(coupon);
    return request;
}

// The receipt with the quantities and amounts phase 1 granted.
inline RecebimentoDTO Receipt(const AutorizacaoDTO& granted, std::string coupon = "815")
{
    RecebimentoDTO request;
    for (const auto& line : granted.arrMedicamentoDTO) {
        MedicamentoDTO sent;
        sent.coCodigoBarra = line->coCodigoBarra;
        sent.qtAutorizada = line->qtAutorizada;
        sent.vlPrecoSubsidiadoMS = line->vlPrecoSubsidiadoMS;
        sent.vlPrecoSubsidiadoPaciente = line->vlPrecoSubsidiadoPaciente;
        request.arrMedicamentoDTO.emplace_back(std::move(sent));
    }
    request.nuAutorizacao = granted.nuAutorizacao;
    request.nuCupomFiscal = std::move(coupon);
    return request;
}

inline EstornoDTO Reversal(const std::string& authorization, std::string cnpj = kCnpj, double returned = 30)
{
    MedicamentoDTO line;
    line.coCodigoBarra = kBarcode;
    line.qtDevolvida = returned;
    EstornoDTO request;
    request.arrMedicamentoDTO.emplace_back(std::move(line));
    request.nuAutorizacao = authorization;
    request.nuCnpj = std::move(cnpj);
    return request;
}

inline PesquisaDTO Search(int page = 1, std::string cnpj = kCnpj)
{
    const auto today = soap::LocalDateTime{std::chrono::floor<std::chrono::days>(base::LocalNow())};
    PesquisaDTO request;
    request.dataInicio = today - std::chrono::days{1};
    request.dataFim = today;
    request.nuCnpj = std::move(cnpj);
    request.numeroPagina = page;
    return request;
}

} // namespace standintest
