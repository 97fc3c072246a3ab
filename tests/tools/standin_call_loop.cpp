// Sells without end against the contract with an SQLite ledger, for the
// test that kills a stand-in in the middle of its calls.
//
//   standin_call_loop <database> <threads>
//     Each thread sells over and over: a pre-authorization, then its
//     confirmation. After each call is answered it writes one line to
//     standard output: "S <number>" once the authorization was granted,
//     "A <number>" once it was confirmed (coupon 815). Runs until killed;
//     exit code 1 when a call is not approved.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "authorizer/endpoints.h"
#include "soap/message_reader.h"
#include "soap/message_writer.h"
#include "standin/accounts.h"
#include "standin/call_handler.h"
#include "tests/standin/trial_sale.h"

namespace {

using namespace authorizer;

// One line in one write: lines from several threads never interleave.
void Tell(char what, const std::string& number)
{
    const std::string line = std::string(1, what) + " " + number + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(2);
}

void Sell(standin::CallHandler& handler, int thread)
{
    const UsuarioFarmaciaDTO user = standintest::TrialCredentials();
    for (long sale = 0;; ++sale) {
        const SolicitacaoDTO request = standintest::PreAuthorization(std::to_string(thread * 1'000'000 + sale));
        const auto granted = soap::ReadReply<AutorizacaoDTO>(
            handler.Handle(soap::WriteRequest("executarSolicitacao", ServiceNamespace, request, user).wire).answer.body);
        if (!granted || granted->inAutorizacaoSolicitacao != "00S") std::_Exit(1);
        Tell('S', granted->nuAutorizacao);

        ConfirmacaoDTO confirmation;
        confirmation.coSolicitacaoFarmacia = request.coSolicitacaoFarmacia;
        confirmation.nuAutorizacao = granted->nuAutorizacao;
        confirmation.nuCupomFiscal = "815";
        const auto confirmed = soap::ReadReply<ConfirmacaoAutorizacaoDTO>(
            handler.Handle(soap::WriteRequest("confirmarAutorizacao", ServiceNamespace, confirmation, user).wire)
                .answer.body);
        if (!confirmed || confirmed->inAutorizacaoSolicitacao != "00A") std::_Exit(1);
        Tell('A', granted->nuAutorizacao);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "uso: standin_call_loop BANCO THREADS\n");
        return 2;
    }
    try {
        standin::ContractSettings settings;
        settings.accounts = standin::Trial().accounts;
        settings.database = argv[1];
        const auto handler = standin::MakeContractHandler(settings);
        std::vector<std::jthread> threads;
        for (int t = 0; t < std::atoi(argv[2]); ++t)
            threads.emplace_back([&handler, t] {
                try {
                    Sell(*handler, t);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%s\n", e.what());
                    std::_Exit(1);
                }
            });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
