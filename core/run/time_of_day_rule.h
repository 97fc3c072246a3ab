// When "Enviar hora" is to be ticked: one rule, given in the same words by
// the window's box, quintaro-cli's --enviar-hora and the guide.
#pragma once

#include <string_view>

namespace quintaro {

inline constexpr std::string_view kTimeOfDayRule =
    "Só quando o sistema de ponto de venda da farmácia envia a data da receita com a hora: então a fase 1 "
    "(pré-autorização) envia a data de hoje com a hora desta máquina; sem isso, só a data, à meia-noite.";

} // namespace quintaro
