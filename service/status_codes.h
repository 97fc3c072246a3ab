// The status codes by which the authorizer accepts each operation; any
// other code is a refusal.
#pragma once

#include <string_view>

namespace wsfarmaciapopular {

// executarSolicitacao, in inAutorizacaoSolicitacao.
inline constexpr std::string_view kSolicitacaoAutorizada = "00S";
inline constexpr std::string_view kSolicitacaoAutorizadaParcialmente = "01S";
// confirmarAutorizacao, in inAutorizacaoSolicitacao.
inline constexpr std::string_view kAutorizacaoConfirmada = "00A";
inline constexpr std::string_view kAutorizacaoJaConfirmada = "42A";
// confirmarRecebimento, in codigoRetorno.
inline constexpr std::string_view kRecebimentoConfirmado = "00R";
// executarEstorno, in inSituacaoEstorno.
inline constexpr std::string_view kEstornoRealizado = "00E";
inline constexpr std::string_view kEstornoParcial = "01E";

} // namespace wsfarmaciapopular
