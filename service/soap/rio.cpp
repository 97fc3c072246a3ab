#include "service/soap/rio.h"

#include "base/wipe.h"

#include "service/soap/reply_reader.h"
#include "service/soap/request_writer.h"
#include "service/soap/wsdl_endpoint.h"

namespace soap {

void THTTPRIO::URL(std::string url)
{
    url_ = std::move(url);
    if (!url_.empty()) wsdlLocation_.clear();
}

void THTTPRIO::WSDLLocation(std::string location)
{
    wsdlLocation_ = std::move(location);
    service_.clear();
    port_.clear();
}

std::unique_ptr<TRemotable> THTTPRIO::Invoke(const InterfaceInfo& contract, std::string_view method,
                                             const TRemotable* in0, const TRemotable* in1)
{
    const auto registered = InvRegistry().Find(contract.guid);
    const MethodInfo* m = contract.Method(method);
    if (!registered || !m) throw EIntfCastError("Interface not supported");

    if (url_.empty() && !wsdlLocation_.empty()) url_ = EndpointFromDescription();
    WrittenRequest request = WriteRequest(m->name, registered->nameSpace, in0, in1);
    // The wire bytes hold the passwords: wiped once the exchange is over,
    // however it ended.
    const struct WipeWire {
        std::string& wire;
        ~WipeWire() { text::Wipe(wire); }
    } wipe{request.wire};
    webNode_.URL(url_);
    webNode_.SOAPAction(registered->soapAction);
    const std::string reply = webNode_.Execute(request);
    return ReadReply(reply, m->result());
}

// The description is fetched on the first call that needs it, through the
// proxy's own transport and protocol set.
std::string THTTPRIO::EndpointFromDescription()
{
    return EndpointFromWSDL(webNode_.Get(wsdlLocation_), service_, port_);
}

} // namespace soap
