// Reading a SOAP Fault element into the error that ends the call.
#pragma once

#include "service/soap/errors.h"
#include "service/soap/reply_tree.h"

namespace soap {

// faultcode, faultstring, faultactor and detail are found by local name,
// letter case ignored; when one occurs twice the later counts. The message is
// the fault string, or when that is missing or empty the XML text of detail,
// or when there is no detail either the XML text of the whole Fault.
ERemotableException ReadFault(const xml::ReplyTree& tree, const xml::Node* fault);

} // namespace soap
