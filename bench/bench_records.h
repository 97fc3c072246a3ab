// The records and replies the benchmarks send and read: the shapes of the
// first and the last phase, and the sample replies of the reader's tests.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "base/local_time.h"
#include "tests/support/sample_records.h"

namespace bench {

// The same request shapes as the writer's golden tests; the pre-authorization
// carries today's date.
inline authorizer::UsuarioFarmaciaDTO Credentials() { return testsupport::SampleCredentials(); }
inline authorizer::EstornoDTO Reversal() { return testsupport::SampleReversal(); }
inline authorizer::SolicitacaoDTO PreAuthorization()
{
    return testsupport::SamplePreAuthorization(soap::LocalDateTime{std::chrono::floor<std::chrono::days>(base::LocalNow())});
}

// A sample reply of the kind the service sends: the result and its medicine
// lines as separate multi-reference elements after the response element.
inline std::string SampleReply(const char* name)
{
    const std::string path = std::string(QUINTARO_SAMPLE_REPLIES) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace bench
