// What the layers above take from the SOAP layer without reaching into it:
// date-times and the local clock, the abort signal that ends a wait, what a
// call exchanged, and the helpers a transcript uses to read XML texts back.
#pragma once

#include "net/abort_signal.h"
#include "net/exchange_record.h"
#include "soap/local_time.h"
#include "soap/message_reader.h"
#include "soap/xml_indent.h"
#include "soap/xml_reference.h"

namespace authorizer {

using soap::AbortSignal;
using soap::AbortError;
using soap::ExchangeObserver;
using soap::ExchangeRecord;
using soap::FaultMessageIn;
using soap::IndentedXml;
using soap::LocalDateTime;
using soap::LocalNow;
using soap::ReadXmlReference;
using soap::XmlReference;

} // namespace authorizer
