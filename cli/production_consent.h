// A command that sends to the production host registers (or reverses) a
// real sale on a real pharmacy's record: it says so first, and goes on only
// with the operator's consent, typed on the terminal or given beforehand
// with --confirmar-producao.
#pragma once

#include <ostream>
#include <string>

#include "cli/interrupts.h"
#include "cli/options.h"

namespace quintaro::cli {

// Nothing for homologation. Otherwise says on progress what will happen
// (what: "uma venda real será registrada ..."), then asks on the terminal
// unless the options already confirm. Throws UsageError, before anything is
// sent, when there is no terminal to ask or the answer is not "sim", and
// InterruptedError when a signal ends the asking.
void ConfirmProduction(const PharmacyChoice& options, const std::string& what, const Interrupts& interrupts,
                       std::ostream& progress);

} // namespace quintaro::cli
