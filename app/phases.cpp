// The four phases of the test transaction.
#include "app/frm_quintaro.h"

#include <stdexcept>

namespace quintaro {
namespace {

[[noreturn]] void NotAvailable(const char* phase)
{
    throw std::logic_error(std::string(phase) + " is not available yet");
}

} // namespace

bool TFrmQuintaro::PreAutorizacaoFarmaciaPopular(const std::string&, const std::string&, const std::string&,
                                                 const std::string&, soap::TDateTime, std::int32_t,
                                                 const std::string&, const std::string&, const std::string&,
                                                 const std::string&)
{
    NotAvailable("The pre-authorization");
}

bool TFrmQuintaro::Autorizacao(const std::string&, const std::string&, const std::string&, const std::string&,
                               std::int32_t, const std::string&, std::int32_t)
{
    NotAvailable("The authorization confirmation");
}

bool TFrmQuintaro::ConfirmaRecebimento(const std::string&, const std::string&, const std::string&,
                                       const std::string&, const std::string&, std::int32_t)
{
    NotAvailable("The receipt confirmation");
}

bool TFrmQuintaro::ExtornoFarmaciaPopular(const std::string&, const std::string&, const std::string&,
                                          const std::string&)
{
    NotAvailable("The reversal");
}

} // namespace quintaro
