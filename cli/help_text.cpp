#include "cli/help_text.h"

#include "base/tls_versions.h"
#include "core/run/test_catalog.h"
#include "cli/options.h"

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
    "servidor e a descrição do serviço (?wsdl). Termina com o veredito e as caixas\n"
    "de TLS a marcar na janela. Não envia senhas nem chama a ferramenta da estação\n"
    "(gbasmsb.exe).\n"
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
    "  --enviar-hora            envia a hora, para compatibilidade com o DATASUS\n";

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
    "  --salvar                 grava os dados e as senhas no Quintaro.ini, como a janela\n"
    "                           (sem esta opção nada é gravado)\n"
    "  --transcript ARQUIVO     grava o registro do teste nesse arquivo (padrão: um\n"
    "                           arquivo novo em ~/.local/state/quintaro/runs/)\n"
    "  --help                   mostra esta ajuda\n"
    "\n"
    "O andamento vai para a saída de erros; o resultado, para a saída padrão.\n"
    "Código de saída: 0 as quatro fases aprovadas; 1 uma fase recusada pelo serviço;\n"
    "2 erro (rede, TLS, certificado, HTTP, falha SOAP, ferramenta da estação\n"
    "(gbasmsb.exe), configuração); 64 uso incorreto, sem nada enviado nem gravado; 130 ou 143\n"
    "interrompido por SIGINT ou SIGTERM.\n"
    "\n"
    "Exemplo:\n"
    "  QUINTARO_SENHA_FARMACIA=... QUINTARO_SENHA_VENDEDOR=... \\\n"
    "    quintaro-cli run --cnpj 12.345.678/0001-95 --login farmacia01 \\\n"
    "      --cpf-vendedor 123.456.789-01 --comprador 2 --medicamento 3 --tls 1.2 --json\n";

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
        return kRunHelp + TlsWords() + kRunHelpAfterTlsWords + TestChoices() + "\n" + kServiceOptionsHelp +
               kProductionHelp + kRunOutputHelp;
    if (command == "estornar")
        return std::string(kReverseHelp) + kServiceOptionsHelp + kProductionHelp + kReverseOutputHelp;
    if (command == "diagnose") return std::string(kDiagnoseHelp) + kServiceOptionsHelp + kDiagnoseOutputHelp;
    return kProgramHelp;
}

std::string VersionText() { return std::string(kProgramName) + " " + QUINTARO_VERSION + "\n"; }

} // namespace quintaro::cli
