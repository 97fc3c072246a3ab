// When to send the time of day is one rule: the help of --enviar-hora and
// the guide give it in its own words, however their lines are broken.
#include <gtest/gtest.h>

#include <string>

#include "cli/help_text.h"
#include "tests/cli/cli_child.h"
#include "core/run/time_of_day_rule.h"

namespace {

// The text with every run of blanks and line breaks made one space.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (blank && (line.empty() || line.back() == ' ')) continue;
        line += blank ? ' ' : c;
    }
    return line;
}

TEST(TimeOfDayRule, TheHelpAndTheGuideGiveTheOneRule)
{
    const std::string rule(quintaro::kTimeOfDayRule);
    const std::string help = quintaro::cli::HelpText("run");
    EXPECT_NE(OneLine(help).find("--enviar-hora como a caixa \"Enviar hora para compatibilidade com o DATASUS\" da "
                                 "janela: " + rule),
              std::string::npos)
        << help;
    // The description column, where the rule is, stays within the help's width.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(std::string(27, ' '))) continue;
        std::size_t characters = 0;
        for (const char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(characters, 80u) << line;
    }
    const std::string guide = clitest::ReadFile(std::string(QUINTARO_TEST_DATA) + "/../../docs/guia.md");
    EXPECT_NE(OneLine(guide).find(rule), std::string::npos) << "docs/guia.md does not give the rule as it is:\n" << rule;
}

} // namespace
