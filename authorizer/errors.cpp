/*
 * Sorts a caught exception into a CallFailure by rethrowing it and letting the first matching
 * handler record the kind and its facts.
 */
#include "authorizer/errors.h"

#include "net/errors.h"
#include "soap/errors.h"

namespace authorizer {

std::optional<CallFailure> CallFailureOf(const std::exception_ptr& error)
{
    CallFailure failure;
    try {
        // The pointer must not be null. Handlers are tried from top to bottom, so the specific
        // soap classes have to stay above soap::Exception, which would otherwise take them as
        // unreadable replies.
        std::rethrow_exception(error);
    } catch (const net::TransportError& e) {
        failure.transport = e.Facts();
        return failure;
    } catch (const soap::ServiceFault& e) {
        failure.kind = CallFailure::Kind::Fault;
        failure.faultCode = e.FaultCode();
        return failure;
    } catch (const soap::XsDateTimeError& e) {
        failure.kind = CallFailure::Kind::BadDate;
        failure.field = e.Field();
        failure.found = e.Found();
        return failure;
    } catch (const soap::ValueError& e) {
        failure.kind = CallFailure::Kind::BadNumber;
        failure.field = e.Field();
        failure.found = e.Found();
        return failure;
    } catch (const soap::Exception&) {
        // Every other error of the codec: the reply is no SOAP message it can read.
        failure.kind = CallFailure::Kind::ReplyUnreadable;
        return failure;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace authorizer
