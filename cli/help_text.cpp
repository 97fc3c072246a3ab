#include "cli/help_text.h"

#include <algorithm>
#include <string_view>

#include "base/tls_versions.h"
#include "core/run/test_catalog.h"
#include "core/run/time_of_day_rule.h"
#include "cli/options.h"
#include "standin/contract_rules.h"

namespace quintaro::cli {
namespace {

constexpr char kProgramHelp[] =
    "Uso: quintaro-cli <comando> [opções]\n"
    "\n"
    "Faz pelo terminal o mesmo teste da janela do Quintaro: uma venda de teste\n"
    "completa no autorizador do Farmácia Popular (pré-autorização, confirmação\n"
    "da autorização, confirmação do recebimento e estorno).\n"
    "\n"
    "Comandos:\n"
    "  run          executa o teste\n"
    "  estornar     estorna a autorização que um teste interrompido deixou aberta\n"
    "  diagnose     diz qual parte da conexão com o serviço falha e quais caixas\n"
    "               de TLS marcar na janela, sem enviar senhas\n"
    "  autorizador  atende nesta máquina as cinco operações do autorizador, com as\n"
    "               regras do contrato, para testar sem o serviço\n"
    "  relatorio    mostra o relatório para o suporte de um teste já feito, lido do\n"
    "               registro dele (padrão: o mais novo)\n"
    "\n"
    "Para ver um teste inteiro passar sem o serviço nem as senhas da farmácia:\n"
    "  quintaro-cli run --autorizador-local\n"
    "\n"
    "Opções:\n"
    "  --help       mostra esta ajuda (quintaro-cli <comando> --help: as opções dele)\n"
    "  --version    mostra a versão\n"
    "\n"
    "Código de saída do teste: 0 aprovado, 1 recusado pelo serviço, 2 erro,\n"
    "64 uso incorreto, 130/143 interrompido (SIGINT/SIGTERM).\n";

constexpr char kDiagnoseHelp[] =
    "Uso: quintaro-cli diagnose [opções]\n"
    "\n"
    "Verifica, nesta ordem, o caminho até o serviço e diz numa linha o que achou\n"
    "em cada passo: a resolução do nome, o proxy em uso (https_proxy, all_proxy,\n"
    "no_proxy), a conexão TCP, cada versão de TLS oferecida sozinha (1.0, 1.1, 1.2\n"
    "e 1.3), o certificado do servidor (autoridade, nome, validade), o relógio do\n"
    "servidor e a descrição do serviço (?wsdl). Depois, a ferramenta da estação\n"
    "(gbasmsb.exe): onde foi procurada e achada, se é um programa do Linux ou do\n"
    "Windows (este executado pelo Wine, de que diz a versão e se a pasta dele está\n"
    "pronta) e se ela escreve uma identificação (DNA) para os dados do primeiro\n"
    "comprador de teste, como na fase 1, e em quanto tempo. Termina com o veredito\n"
    "e as caixas de TLS a marcar na janela. Não envia senhas, e nada da ferramenta\n"
    "vai ao serviço.\n"
    "\n";

// The options that say which service and how to trust it, as both commands take them.
constexpr char kServiceOptionsHelp[] =
    "Serviço:\n"
    "  --producao               usa o servidor de produção (padrão: homologação)\n"
    "  --endpoint URL           outro endereço do serviço, só https://\n"
    "  --ca-file ARQUIVO        certificados PEM da autoridade que assina esse\n"
    "                           servidor (padrão: as autoridades do sistema)\n";

constexpr char kDiagnoseOutputHelp[] =
    "\n"
    "Saída:\n"
    "  --json                   o resultado como um documento JSON na saída padrão\n"
    "                           (as linhas vão então para a saída de erros)\n"
    "  --help                   mostra esta ajuda\n"
    "\n"
    "Código de saída: 0 o serviço pode ser alcançado com uma versão de TLS que a\n"
    "janela oferece e o certificado é aceito; 2 não pode; 64 uso incorreto;\n"
    "130 ou 143 interrompido por SIGINT ou SIGTERM.\n"
    "\n"
    "Exemplo:\n"
    "  quintaro-cli diagnose --producao\n";

// The run's help, up to its test choices; its output options.
constexpr char kRunHelp[] =
    "Uso: quintaro-cli run [opções]\n"
    "\n"
    "Executa o teste como o botão \"Executar o Teste\" da janela: as quatro fases,\n"
    "com seis segundos entre elas. O CNPJ, o login da farmácia e o CPF do vendedor\n"
    "vêm do Quintaro.ini que a janela grava; cada opção abaixo os substitui.\n"
    "\n"
    "Dados da farmácia:\n"
    "  --cnpj CNPJ              CNPJ da farmácia: 12.345.678/0001-95 ou 14 dígitos\n"
    "  --login LOGIN            login da farmácia\n"
    "  --cpf-vendedor CPF       CPF do vendedor: 123.456.789-01 ou 11 dígitos\n"
    "\n"
    "Senhas (nunca na linha de comando): do Quintaro.ini; senão das variáveis de\n"
    "ambiente QUINTARO_SENHA_FARMACIA e QUINTARO_SENHA_VENDEDOR; senão pedidas no\n"
    "terminal, sem eco. Sem terminal e sem senha, o teste não começa.\n"
    "\n"
    "Escolhas do teste:\n"
    "  --comprador N            comprador de teste 1 a 5, na ordem da janela (padrão 1)\n"
    "  --medicamento N          medicamento de teste 1 a 5, na ordem da janela (padrão 1)\n"
    "  --tls LISTA              versões da primeira fase, separadas por vírgulas:\n";
// After the words --tls takes.
constexpr char kRunHelpAfterTlsWords[] =
    "; ou padrao,\n"
    "                           como a janela sem nenhuma caixa marcada: as versões\n"
    "                           que a biblioteca TLS oferece por padrão\n"
    "  --enviar-hora            como a caixa \"Enviar hora para compatibilidade com o\n"
    "                           DATASUS\" da janela:\n";

// Trying the run against a stand-in of its own.
constexpr char kRunLocalHelp[] =
    "\n"
    "Autorizador local (para experimentar, sem o serviço):\n"
    "  --autorizador-local      inicia neste processo um autorizador de teste numa\n"
    "                           porta livre de 127.0.0.1, com uma autoridade (CA)\n"
    "                           própria numa pasta temporária, e faz o teste contra\n"
    "                           ele com os dados e as senhas da farmácia de teste:\n"
    "                           nada vem do Quintaro.ini nem vai para ele. --cnpj,\n"
    "                           --login e --cpf-vendedor substituem os de teste (para\n"
    "                           ver uma recusa). Sem gbasmsb.exe, a fase 1 leva uma\n"
    "                           identificação da estação de teste\n"
    "  --cenario ARQUIVO        com --autorizador-local: as regras que o fazem\n"
    "                           recusar ou falhar na fase que você quiser (o formato\n"
    "                           está em quintaro-cli autorizador --help), como:\n"
    "                           confirmarRecebimento recusar 01R \"Cupom não confere\"\n";

// What run and estornar take for production and for what a run leaves.
constexpr char kProductionHelp[] =
    "  --confirmar-producao     confirma de antemão, sem pergunta no terminal, que\n"
    "                           com --producao a venda é real; sem terminal e sem\n"
    "                           ela, --producao não envia nada (código 64)\n";

constexpr char kRunOutputHelp[] =
    "\n"
    "Autorização aberta: a fase 1 registra uma venda de teste para a farmácia e a\n"
    "fase 4 a estorna. Um teste que para entre elas deixa a autorização aberta, e\n"
    "o resultado diz qual é e como estorná-la (quintaro-cli estornar).\n"
    "  --estornar-se-parar      se o teste parar com a autorização aberta (por\n"
    "                           recusa ou erro, não por sinal), envia o estorno na\n"
    "                           hora e mostra o resultado dele também\n"
    "\n"
    "Saída:\n"
    "  --json                   o resultado como um documento JSON na saída padrão\n"
    "  --relatorio              depois do resultado, o relatório para o suporte:\n"
    "                           versões, endereço, dados sem as senhas, cada fase\n"
    "                           (com --json, no campo support_report)\n"
    "  --salvar                 grava os dados e as senhas no Quintaro.ini, como a janela\n"
    "                           (sem esta opção nada é gravado)\n"
    "  --transcript ARQUIVO     grava o registro do teste nesse arquivo (padrão: um\n"
    "                           arquivo novo em ~/.local/state/quintaro/runs/)\n"
    "  --junit ARQUIVO          grava nesse arquivo um relatório JUnit (o que GitLab,\n"
    "                           Jenkins e GitHub leem): um caso por fase\n"
    "  --help                   mostra esta ajuda\n"
    "\n"
    "O andamento vai para a saída de erros; o resultado, para a saída padrão.\n"
    "Código de saída: 0 as quatro fases aprovadas; 1 uma fase recusada pelo serviço;\n"
    "2 erro (rede, TLS, certificado, HTTP, falha SOAP, ferramenta da estação\n"
    "(gbasmsb.exe), configuração); 64 uso incorreto, sem nada enviado nem gravado; 130 ou 143\n"
    "interrompido por SIGINT ou SIGTERM.\n"
    "\n"
    "Exemplos:\n"
    "  QUINTARO_SENHA_FARMACIA=... QUINTARO_SENHA_VENDEDOR=... \\\n"
    "    quintaro-cli run --cnpj 12.345.678/0001-95 --login farmacia01 \\\n"
    "      --cpf-vendedor 123.456.789-01 --comprador 2 --medicamento 3 --tls 1.2 --json\n"
    "  quintaro-cli run --autorizador-local\n";

constexpr char kReverseHelp[] =
    "Uso: quintaro-cli estornar --registro ARQUIVO [opções]\n"
    "     quintaro-cli estornar --autorizacao N (--medicamento N | --codigo-barras C) [opções]\n"
    "\n"
    "Envia só a fase 4 (o estorno), exatamente como o teste a envia, para desfazer\n"
    "a autorização que um teste interrompido deixou aberta no registro da farmácia.\n"
    "O login da farmácia, o CPF do vendedor e as senhas vêm como no run.\n"
    "\n"
    "O que estornar:\n"
    "  --registro ARQUIVO       o registro do teste (o arquivo que ele indicou) ou o\n"
    "                           JSON que run --json imprimiu: dele vêm a autorização,\n"
    "                           o medicamento, o CNPJ e o ambiente\n"
    "  --autorizacao N          o número da autorização\n"
    "  --medicamento N          medicamento de teste 1 a 5, na ordem da janela\n"
    "  --codigo-barras C        ou o código de barras do medicamento, 13 dígitos\n"
    "\n"
    "Dados da farmácia:\n"
    "  --cnpj CNPJ              CNPJ da farmácia (não com --registro)\n"
    "  --login LOGIN            login da farmácia\n"
    "  --cpf-vendedor CPF       CPF do vendedor\n"
    "\n";

constexpr char kReverseOutputHelp[] =
    "\n"
    "Saída:\n"
    "  --json                   o resultado como um documento JSON na saída padrão\n"
    "  --relatorio              depois do resultado, o relatório para o suporte:\n"
    "                           versões, endereço, dados sem as senhas, cada fase\n"
    "                           (com --json, no campo support_report)\n"
    "  --transcript ARQUIVO     grava o registro do estorno nesse arquivo\n"
    "  --help                   mostra esta ajuda\n"
    "\n"
    "Código de saída: 0 estornada; 1 estorno recusado pelo serviço; 2 erro; 64 uso\n"
    "incorreto (um registro que não é de teste, incompleto, de um teste que não\n"
    "deixou autorização aberta ou de outro ambiente), sem nada enviado; 130 ou 143\n"
    "interrompido por SIGINT ou SIGTERM.\n"
    "\n"
    "Exemplo:\n"
    "  quintaro-cli estornar --registro ~/.local/state/quintaro/runs/ARQUIVO\n";

constexpr char kSupportReportHelp[] =
    "Uso: quintaro-cli relatorio [--registro ARQUIVO]\n"
    "\n"
    "Mostra de novo o relatório para o suporte de um teste já feito, da janela ou\n"
    "do terminal: versões, endereço e ambiente, CNPJ, login e CPF do vendedor, cada\n"
    "fase com a duração e a versão de TLS, como o teste terminou e o registro.\n"
    "Nunca uma senha. Ele é lido dos fatos que o registro guarda no fim.\n"
    "\n"
    "  --registro ARQUIVO       o registro do teste (padrão: o mais novo em\n"
    "                           ~/.local/state/quintaro/runs/)\n"
    "  --help                   mostra esta ajuda\n"
    "\n"
    "Código de saída: 0 mostrado; 64 uso incorreto; 65 um arquivo que não é um\n"
    "registro com os fatos do teste (de uma versão anterior ou cortado); 66 nenhum\n"
    "registro para ler.\n"
    "\n"
    "Exemplo:\n"
    "  quintaro-cli relatorio > relatorio.txt\n";

constexpr char kStandInHelp[] =
    "Uso: quintaro-cli autorizador [opções]\n"
    "\n"
    "Atende nesta máquina, por HTTPS, as cinco operações do autorizador do\n"
    "Farmácia Popular no caminho do serviço, com as regras do contrato e o estado\n"
    "de cada autorização: para experimentar o Quintaro sem o serviço e para testar\n"
    "um sistema de ponto de venda. Ao começar, diz na saída de erros o endereço, a\n"
    "autoridade (CA) em que o cliente deve confiar e o comando para testar contra\n"
    "ele; depois, uma linha por chamada na saída padrão (hora, operação, CNPJ,\n"
    "autorização, resultado, duração, mensagem da resposta). SIGTERM ou Ctrl-C\n"
    "o encerram depois das chamadas em andamento; um segundo sinal, na hora.\n"
    "\n"
    "Endereço e TLS:\n"
    "  --escutar HOST:PORTA     o endereço IP e a porta (padrão 127.0.0.1:8443); IPv6\n"
    "                           entre colchetes, como [::1]:8443; a porta 0 escolhe\n"
    "                           uma livre, dita ao começar\n"
    "  --permitir-rede          aceita em --escutar um endereço que não é só desta\n"
    "                           máquina, como 0.0.0.0:8443 (sem ela, só 127.0.0.0/8\n"
    "                           e ::1)\n"
    "  --tls LISTA              as versões aceitas, separadas por vírgulas:\n";
// After the versions --tls takes.
constexpr char kStandInHelpAfterTls[] =
    "  --nome NOME              mais um nome (ou endereço IP) no certificado feito\n"
    "                           pelo autorizador, além de localhost e 127.0.0.1;\n"
    "                           pode repetir\n"
    "  --certificado ARQUIVO    o certificado do servidor (PEM), em vez do feito pelo\n"
    "                           autorizador; o cliente confia nele mesmo\n"
    "  --chave ARQUIVO          a chave privada desse certificado (PEM)\n"
    "\n"
    "Sem --certificado, o autorizador faz na primeira vez uma autoridade (CA)\n"
    "própria e um certificado para localhost, 127.0.0.1 e os nomes de --nome, e os\n"
    "guarda em ~/.local/state/quintaro/autorizador/.\n"
    "\n"
    "Contas aceitas (cada uma como o run a lê):\n"
    "  --login LOGIN            login da farmácia (padrão: o do Quintaro.ini)\n"
    "  --cpf-vendedor CPF       CPF do vendedor (padrão: o do Quintaro.ini; sem\n"
    "                           nenhum, qualquer CPF com dígitos certos)\n"
    "Senhas (nunca na linha de comando): do Quintaro.ini; senão das variáveis de\n"
    "ambiente QUINTARO_SENHA_FARMACIA e QUINTARO_SENHA_VENDEDOR; senão pedidas no\n"
    "terminal, sem eco.\n"
    "\n"
    "Estado, falhas e o que fica gravado:\n"
    "  --banco ARQUIVO          guarda as autorizações nesse banco SQLite, que\n"
    "                           sobrevive a um reinício (padrão: só na memória)\n"
    "  --cenario ARQUIVO        regras que fazem chamadas recusarem ou falharem de\n"
    "                           propósito, lidas de novo quando o arquivo muda\n"
    "  --trocas PASTA           grava nessa pasta cada troca inteira, com as senhas\n"
    "                           mascaradas (antes --registro, ainda aceito)\n"
    "  --conexoes N             conexões abertas ao mesmo tempo, ao todo (padrão:\n"
    "                           as que o limite de descritores e um quarto da\n"
    "                           memória permitem); a seguinte é fechada na hora e\n"
    "                           dita na saída de erros\n"
    "  --conexoes-por-endereco N  as de um mesmo endereço (padrão: metade das de\n"
    "                           --conexoes)\n"
    "  --diario ARQUIVO         acrescenta a esse arquivo, ao fim de cada chamada, uma\n"
    "                           linha JSON: hora, operação, CNPJ, autorização,\n"
    "                           código e mensagem, regra ou falha, linha do cenário,\n"
    "                           duração (nunca uma senha)\n"
    "  --codigos                mostra a tabela dos códigos de recusa (código,\n"
    "                           operação, mensagem, o que verifica) e termina\n"
    "  --junit ARQUIVO          ao encerrar, grava nesse arquivo um relatório JUnit\n"
    "                           com um caso por chamada; a recusada por uma regra do\n"
    "                           contrato ou respondida com falha SOAP é uma falha\n"
    "  --tolerante              lê as chamadas sem o rigor da pilha SOAP do serviço\n"
    "                           (Apache Axis 1): ignora elementos desconhecidos e\n"
    "                           xsi:type errados em vez de responder com falha\n"
    "  --help                   mostra esta ajuda\n"
    "\n"
    "Cenário: uma regra por linha, OPERAÇÃO [CNPJ] AÇÃO, # para comentários;\n"
    "OPERAÇÃO é o nome da operação ou * para todas; a primeira regra que vale\n"
    "para a chamada responde no lugar do contrato (as de atrasar somam). AÇÃO:\n"
    "  recusar CÓDIGO \"MENSAGEM\"  a resposta da operação com esse código\n"
    "  falhar \"TEXTO\"             uma falha SOAP com esse texto, HTTP 500\n"
    "  atrasar DURAÇÃO            espera (500ms, 2s, 1min) e responde\n"
    "  fechar                     fecha a conexão sem responder\n"
    "  html [STATUS]              uma página HTML (status 200 se não for dado)\n"
    "  vazio [STATUS]             uma resposta vazia (status 200 se não for dado)\n"
    "  erro-http [STATUS]         uma resposta sem SOAP (status 500 se não for dado)\n"
    "Por exemplo:\n"
    "  confirmarRecebimento recusar 01R \"Cupom fiscal não confere\"\n"
    "  executarEstorno 12.345.678/0001-95 atrasar 40s\n"
    "\n"
    "Códigos de recusa: o número da regra e a letra da operação (S\n"
    "executarSolicitacao, A confirmarAutorizacao, R confirmarRecebimento, E\n"
    "executarEstorno, P pesquisarAutorizacoes), com a mensagem que a resposta traz;\n"
    "--codigos diz também o que cada regra verifica.\n";
// After the refusal codes.
constexpr char kStandInExitHelp[] =
    "\n"
    "Código de saída: 0 encerrado por um sinal (SIGTERM, SIGINT ou SIGHUP) depois\n"
    "das chamadas em andamento; 2 não pôde começar (endereço em uso, certificado,\n"
    "banco ou cenário que não se lê); 64 uso incorreto, sem nada iniciado; 128 mais\n"
    "o sinal quando um segundo sinal o encerra na hora.\n"
    "\n"
    "Exemplos:\n"
    "  QUINTARO_SENHA_FARMACIA=... QUINTARO_SENHA_VENDEDOR=... \\\n"
    "    quintaro-cli autorizador --login farmacia01 --banco autorizador.db\n"
    "  quintaro-cli autorizador --escutar 0.0.0.0:8443 --permitir-rede \\\n"
    "    --nome autorizador.lab\n";

constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kDescriptionColumn = 27;

// A text written once elsewhere, as the help's description column: wrapped
// at the help's width, each line indented to the column.
std::string DescriptionLines(std::string_view text)
{
    std::string lines;
    std::size_t lineLength = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // Lengths in characters, not bytes: the words are Portuguese.
        std::size_t wordLength = 0;
        for (const char c : word) wordLength += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (lineLength == 0 || lineLength + 1 + wordLength > kHelpWidth) {
            lines += (lines.empty() ? "" : "\n") + std::string(kDescriptionColumn, ' ');
            lineLength = kDescriptionColumn;
        } else {
            lines += ' ';
            ++lineLength;
        }
        lines += word;
        lineLength += wordLength;
    }
    return lines + "\n";
}

// "  10S 10A 10R 10E 10P  Usuário ou senha da farmácia inválidos.": a line
// per refusing rule, from the rules themselves.
std::string RefusalCodeLines()
{
    std::string lines;
    for (const standin::RefusalRule* rule : standin::RefusalRules()) {
        lines += ' ';
        for (const char letter : rule->operations) {
            lines += ' ';
            lines += rule->number;
            lines += letter;
        }
        lines += "  ";
        lines += rule->message;
        lines += '\n';
    }
    return lines;
}

// "1.0, 1.1, 1.2, 1.3 (padrão 1.2,1.3)": what the stand-in's --tls takes.
std::string ServedTlsWords()
{
    std::string words;
    std::string defaults;
    for (const tls::VersionRow& row : tls::kVersions) {
        if (!row.librarySpeaks) continue;
        if (!words.empty()) words += ", ";
        words += row.number;
        if (!row.libraryDefault) continue;
        if (!defaults.empty()) defaults += ",";
        defaults += row.number;
    }
    return "                           " + words + " (padrão " + defaults + ")\n";
}

// "1.0, 1.1, 1.2, ssl2, ssl3 (padrão 1.2)": the TLS versions first, the
// ticked ones by default.
std::string TlsWords()
{
    std::string words;
    std::string ticked;
    for (const bool spoken : {true, false})
        for (const tls::VersionRow& row : tls::kVersions) {
            if (row.option.empty() || row.librarySpeaks != spoken) continue;
            if (!words.empty()) words += ", ";
            words += row.option;
            if (!row.tickedAtStart) continue;
            if (!ticked.empty()) ticked += ",";
            ticked += row.option;
        }
    return "                           " + words + " (padrão " + ticked + ")";
}

// The numbers --comprador and --medicamento take, with what each one is.
std::string TestChoices()
{
    std::string text = "\nCompradores de teste:\n";
    for (std::size_t i = 0; i < kTestChoiceCount; ++i)
        text += "  " + std::to_string(i + 1) + "  " + std::string(kTestBuyerCpfs[i]) + "\n";
    text += "\nMedicamentos de teste:\n";
    for (std::size_t i = 0; i < kTestChoiceCount; ++i) {
        std::string caption(kTestMedicineCaptions[i]);
        caption.erase(caption.find_last_not_of(' ') + 1);  // the window's captions end in a blank
        text += "  " + std::to_string(i + 1) + "  " + caption + "\n";
    }
    return text;
}

} // namespace

std::string HelpText(std::string_view command)
{
    if (command == "run")
        return kRunHelp + TlsWords() + kRunHelpAfterTlsWords + DescriptionLines(kTimeOfDayRule) + TestChoices() + "\n" + kServiceOptionsHelp +
               kProductionHelp + kRunLocalHelp + kRunOutputHelp;
    if (command == "autorizador")
        return kStandInHelp + ServedTlsWords() + kStandInHelpAfterTls + RefusalCodeLines() + kStandInExitHelp;
    if (command == "estornar")
        return std::string(kReverseHelp) + kServiceOptionsHelp + kProductionHelp + kReverseOutputHelp;
    if (command == "diagnose") return std::string(kDiagnoseHelp) + kServiceOptionsHelp + kDiagnoseOutputHelp;
    if (command == "relatorio") return kSupportReportHelp;
    return kProgramHelp;
}

std::string VersionText() { return std::string(kProgramName) + " " + QUINTARO_VERSION + "\n"; }

} // namespace quintaro::cli
