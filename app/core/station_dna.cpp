#include "app/core/station_dna.h"

#include "app/core/console_capture.h"

#include <string_view>

namespace quintaro {
namespace {

// One shell word whatever the text holds: single quotes, and each embedded
// single quote closed, escaped and reopened.
std::string ShellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += '\'';
    return quoted;
}

// Drops the blanks, line breaks and other control characters at both ends.
// In UTF-8 no byte of a longer character is 32 or less, so bytes will do.
std::string TrimControls(std::string_view text)
{
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isControl(text.front())) text.remove_prefix(1);
    while (!text.empty() && isControl(text.back())) text.remove_suffix(1);
    return std::string(text);
}

} // namespace

std::string ExtraiDNAEstacao(const std::string& programFolder, const std::string& CNPJ, const std::string& CPF,
                             const std::string& CRM, const std::string& UF, const std::string& DataPrescricao)
{
    // Every piece is quoted: a folder named with blanks, quotes, $ or ; still
    // starts the tool and nothing else, and each piece reaches the tool as
    // exactly one argument (a date separator of the locale included).
    const std::string comando = ShellQuote(programFolder + "gbasmsb.exe") + " --solicitacao " + ShellQuote(CPF)
        + " " + ShellQuote(CNPJ) + " " + ShellQuote(CRM) + " " + ShellQuote(UF) + " " + ShellQuote(DataPrescricao);
    return TrimControls(GetDosOutPut(comando, programFolder));
}

} // namespace quintaro
