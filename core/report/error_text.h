// The text the application's error box shows for an error.
#pragma once

#include <exception>
#include <string>

namespace quintaro {

// The message of the innermost error where one error wraps another
// (std::throw_with_nested); the outer message when the inner one is no
// std::exception.
std::string InnermostMessage(const std::exception& error);

// A full stop is added when the message is not empty and its last character
// comes after the full stop in character code.
std::string WithFullStop(std::string message);

// Both of the above, for the error being handled (inside a catch block).
std::string ErrorBoxText(const std::exception_ptr& error);

} // namespace quintaro
