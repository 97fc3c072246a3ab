#include "authorizer/errors.h"

#include "net/errors.h"
#include "soap/errors.h"

namespace authorizer {

std::optional<CallFailure> CallFailureOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const net::TransportError& e) {
        return CallFailure{CallFailure::Kind::Transport, e.Facts(), {}};
    } catch (const soap::ServiceFault& e) {
        return CallFailure{CallFailure::Kind::Fault, {}, e.FaultCode()};
    } catch (const soap::XmlParseError&) {
        return CallFailure{CallFailure::Kind::ReplyUnreadable, {}, {}};
    } catch (const soap::SoapConvertError&) {
        return CallFailure{CallFailure::Kind::ReplyUnreadable, {}, {}};
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace authorizer
