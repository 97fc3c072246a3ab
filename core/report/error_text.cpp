#include "core/report/error_text.h"

namespace quintaro {

std::string InnermostMessage(const std::exception& error)
{
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& inner) {
        return InnermostMessage(inner);
    } catch (...) {
    }
    return error.what();
}

std::string WithFullStop(std::string message)
{
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, and so is
    // the character's code: a last byte above '.' means a last character
    // above '.', whichever way the text ends.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

std::string ErrorBoxText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return WithFullStop(InnermostMessage(e));
    } catch (...) {
        // Nothing in the program throws anything else; say so rather than
        // show an empty box.
        return "Unknown error.";
    }
}

} // namespace quintaro
