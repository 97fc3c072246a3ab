/*
 * Warns on the progress stream, then asks for consent unless it was given beforehand; returning
 * lets the command go on, and a refusal is thrown.
 */
#include "cli/production_consent.h"

#include "base/ascii_text.h"
#include "cli/password_prompt.h"

namespace quintaro::cli {

void ConfirmProduction(const PharmacyChoice& options, const std::string& what, const Interrupts& interrupts,
                       std::ostream& progress)
{
    if (!options.production) return;
    progress << "Atenção: --producao usa o servidor de produção do Farmácia Popular: " << what
             << " no registro da farmácia.\n";
    // The question goes straight to the terminal, so a warning still buffered in the stream could
    // show up after it.
    progress.flush();
    if (options.productionConfirmed) return;
    const std::optional<std::string> answer = AskAnswer("Digite sim para continuar: ", interrupts);
    if (!answer)
        throw UsageError("--producao sem terminal para confirmar: acrescente --confirmar-producao; nada foi enviado");
    if (!text::EqualsIgnoringCase(*answer, "sim")) throw UsageError("produção não confirmada; nada foi enviado");
}

} // namespace quintaro::cli
