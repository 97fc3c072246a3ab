#include "service/soap/request_writer.h"

#include "service/soap/errors.h"

namespace soap {

std::string WriteRequest(std::string_view, std::string_view, const TRemotable*, const TRemotable*)
{
    throw ESOAPDomConvertError("request writer not built yet");
}

} // namespace soap
