#include "service/soap/reply_reader.h"

#include "service/soap/errors.h"

namespace soap {

std::unique_ptr<TRemotable> ReadReply(std::string_view, const ClassInfo&)
{
    throw ESOAPDomConvertError("reply reader not built yet");
}

} // namespace soap
