// The records and replies the benchmarks send and read: the shapes of the
// first and the last phase, and the sample replies of the reader's tests.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "service/contract.h"
#include "service/soap/date_time.h"
#include "tests/support/sample_records.h"

namespace bench {

// The same request shapes as the writer's golden tests; the pre-authorization
// carries today's date.
inline std::unique_ptr<wsfarmaciapopular::UsuarioFarmaciaDTO> Credentials() { return testsupport::SampleCredentials(); }
inline std::unique_ptr<wsfarmaciapopular::EstornoDTO> Reversal() { return testsupport::SampleReversal(); }
inline std::unique_ptr<wsfarmaciapopular::SolicitacaoDTO> PreAuthorization()
{
    const soap::DateTimeParts today = soap::DecodeDateTime(soap::Today());
    return testsupport::SamplePreAuthorization(&today);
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
