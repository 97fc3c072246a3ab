// The reply records the stand-in answers with, as the service fills them:
// an operation's refusal, echoing what the request said, and the records
// an authorization's lines and search hits make.
#pragma once

#include <string_view>

#include "authorizer/served_calls.h"
#include "standin/ledger.h"

namespace standin {

// The reply of the call's operation carrying this status code and message
// in the fields the operation's reply holds them; the request's numbers and
// medicine lines echoed back, nothing granted.
authorizer::CallReply RefusalReply(const authorizer::ReceivedCall& call, std::string_view code,
                                   std::string_view message);

// The message a reply carries beside its code.
std::string_view MessageIn(const authorizer::CallReply& reply);

// statusTransacao of an authorization in each state: S, A, R, E.
std::string_view TransactionStatusOf(AuthorizationState state);

// A granted line as a reply shows it; lineCode goes to the medicine's own
// status (inAutorizacaoMedicamento, or inAutorizacaoEstorno once reversed).
authorizer::MedicamentoDTO LineRecord(const AuthorizedLine& line, AuthorizationState state, std::string_view lineCode);
authorizer::ArrayOfMedicamentoDTO LineRecords(const Authorization& authorization, std::string_view lineCode);

authorizer::ItemPesquisaDTO SearchHit(const Authorization& authorization);

// The patient's share of a line's total, in cents: 10 %, rounded half up
// to the cent; the ministry pays the rest.
std::int64_t PatientShareCents(std::int64_t totalCents);

// The name the stand-in gives every patient.
inline constexpr std::string_view kPatientName = "PACIENTE DE TESTE";

} // namespace standin
