// What the layers above take from the SOAP layer without reaching into it:
// the local date-time value and the abort signal that ends a wait, what a
// call exchanged, and how XML texts are read back.
#pragma once

#include "service/soap/abort_signal.h"
#include "service/soap/date_time.h"
#include "service/soap/exchange_record.h"
#include "service/soap/reply_reader.h"
#include "service/soap/xml_indent.h"
#include "service/soap/xml_reference.h"
#include "service/soap/xs_date_time.h"

namespace wsfarmaciapopular {

using soap::AbortSignal;
using soap::EAborted;
using soap::ExchangeObserver;
using soap::ExchangeRecord;
using soap::FaultMessageIn;
using soap::IndentedXml;
using soap::ReadXmlReference;
using soap::XmlReference;
using soap::DateTimeParts;
using soap::DecodeDateTime;
using soap::TDateTime;
using soap::TXSDateTime;

using soap::Today;
using soap::TimeOfDayNow;

} // namespace wsfarmaciapopular
