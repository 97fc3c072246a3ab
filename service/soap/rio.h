// THTTPRIO: the proxy that implements a registered contract by SOAP over
// HTTPS. Its lifetime follows the references to the interfaces it hands out.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "service/soap/errors.h"
#include "service/soap/http_exchange.h"
#include "service/soap/registry.h"
#include "service/soap/remotable.h"

namespace soap {

class THTTPRIO : public std::enable_shared_from_this<THTTPRIO> {
public:
    static std::shared_ptr<THTTPRIO> Create() { return std::shared_ptr<THTTPRIO>(new THTTPRIO); }

    THTTPReqResp& HTTPWebNode() { return webNode_; }

    const std::string& URL() const { return url_; }
    // A non-empty address also drops the service description location.
    void URL(std::string url);
    const std::string& WSDLLocation() const { return wsdlLocation_; }
    // A new location drops the service and port names.
    void WSDLLocation(std::string location);
    const std::string& Service() const { return service_; }
    void Service(std::string name) { service_ = std::move(name); }
    const std::string& Port() const { return port_; }
    void Port(std::string name) { port_ = std::move(name); }

    // The typed interface of a registered contract; EIntfCastError
    // "Interface not supported" when the contract is not registered.
    template <class I>
    std::shared_ptr<I> As()
    {
        const auto registered = InvRegistry().Find(I::IID);
        std::shared_ptr<I> typed;
        if (registered && registered->info->bind)
            typed = std::dynamic_pointer_cast<I>(registered->info->bind(shared_from_this()));
        if (!typed) throw EIntfCastError("Interface not supported");
        return typed;
    }

    // One call: write, exchange, read. The result is null when the reply
    // carries no record.
    std::unique_ptr<TRemotable> Invoke(const InterfaceInfo& contract, std::string_view method, const TRemotable* in0,
                                       const TRemotable* in1);

private:
    THTTPRIO() = default;
    std::string EndpointFromDescription();

    THTTPReqResp webNode_;
    std::string url_;
    std::string wsdlLocation_;
    std::string service_;
    std::string port_;
};

} // namespace soap
