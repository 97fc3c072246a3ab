// What the server tells the log of one call once it is answered.
#pragma once

#include <chrono>
#include <string_view>

#include "standin/call_handler.h"

namespace standin {

struct ServedCall {
    std::chrono::system_clock::time_point received; // when the request's head was read
    std::chrono::steady_clock::duration duration;   // from then until the answer was sent or the connection closed
    const CallSummary& summary;
    std::string_view requestLine; // "POST /path HTTP/1.1"
    std::string_view soapAction;  // the SOAPAction field as sent; empty when none
    // The status line and header fields as sent, only when the server was
    // asked to keep them; empty when the connection was closed unanswered.
    std::string_view replyHead;
    std::string_view replyBody;
    bool answered; // false: closed without an answer
};

} // namespace standin
