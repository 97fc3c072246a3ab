/*
 * Builds a Markdown table with one row per refusal rule, in the order the rules are listed, taking
 * each cell from the rule's own fields.
 */
#include "cli/codes_table.h"

#include "standin/contract_rules.h"

namespace quintaro::cli {

std::string CodesTable()
{
    std::string table = "| Código | Operação | Mensagem | O que verifica |\n|---|---|---|---|\n";
    for (const standin::RefusalRule* rule : standin::RefusalRules()) {
        std::string codes;
        std::string operations;
        for (const char letter : rule->operations) {
            // Number 07 with letters AB gives 07A, 07B, each in backquotes.
            codes += (codes.empty() ? "`" : ", `") + std::string(rule->number) + letter + "`";
            operations += (operations.empty() ? "" : ", ") + std::string(1, letter);
        }
        // Only the count of letters is compared.
        if (rule->operations.size() == 5) operations = "todas";
        table += "| " + codes + " | " + operations + " | " + std::string(rule->message) + " | " +
                 std::string(rule->checks) + " |\n";
    }
    return table;
}

} // namespace quintaro::cli
