// The refusal codes' table: --codigos prints it from the rules, and the
// README and the guide carry it as printed.
#include <gtest/gtest.h>

#include <string>

#include "cli/codes_table.h"
#include "cli/help_text.h"
#include "tests/cli/cli_child.h"
#include "standin/contract_rules.h"

namespace {

TEST(CodesTable, HasARowPerRuleAndTheDocumentsCarryItAsPrinted)
{
    const std::string table = quintaro::cli::CodesTable();
    std::size_t rows = 0;
    for (const char c : table) rows += c == '\n';
    EXPECT_EQ(rows, standin::RefusalRules().size() + 2);
    EXPECT_NE(table.find("| `22S` | S | CRM ou UF do prescritor inválido. | "), std::string::npos) << table;
    EXPECT_NE(table.find("| `10S`, `10A`, `10R`, `10E`, `10P` | todas | "), std::string::npos) << table;

    const std::string top = std::string(QUINTARO_TEST_DATA) + "/../../";
    for (const char* document : {"README.md", "docs/guia.md"})
        EXPECT_NE(clitest::ReadFile(top + document).find(table), std::string::npos)
            << document << " does not carry the table as quintaro-cli autorizador --codigos prints it:\n"
            << table;
}

// autorizador --help lists every code with the message it answers.
TEST(CodesTable, TheStandInsHelpListsEveryCodeAndItsMessage)
{
    const std::string help = quintaro::cli::HelpText("autorizador");
    for (const standin::RefusalRule* rule : standin::RefusalRules()) {
        std::string line = "\n ";
        for (const char letter : rule->operations) (line += ' ').append(rule->number) += letter;
        (line += "  ").append(rule->message) += '\n';
        EXPECT_NE(help.find(line), std::string::npos) << line << help;
    }
}

} // namespace
