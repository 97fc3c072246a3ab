// The status codes by which the authorizer accepts each operation; any
// other code is a refusal.
#pragma once

#include <string_view>

namespace authorizer {

// executarSolicitacao, in inAutorizacaoSolicitacao.
inline constexpr std::string_view kRequestAuthorized = "00S";
inline constexpr std::string_view kRequestPartlyAuthorized = "01S";
// confirmarAutorizacao, in inAutorizacaoSolicitacao.
inline constexpr std::string_view kAuthorizationConfirmed = "00A";
inline constexpr std::string_view kAuthorizationAlreadyConfirmed = "42A";
// confirmarRecebimento, in codigoRetorno.
inline constexpr std::string_view kReceiptConfirmed = "00R";
// executarEstorno, in inSituacaoEstorno.
inline constexpr std::string_view kReversalDone = "00E";
inline constexpr std::string_view kReversalPartlyDone = "01E";

} // namespace authorizer
