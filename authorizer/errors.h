// The errors a call through the service can end with, for the layers above
// that tell them apart (to explain a failure to the operator).
#pragma once

#include "net/errors.h"
#include "soap/errors.h"

namespace authorizer {

using soap::TransportError;    // HTTP status, empty or non-SOAP reply
using soap::CertificateError;  // the server's certificate was refused
using soap::HttpError;         // the transport: connect, TLS, send, receive
using soap::ServiceFault;      // a SOAP fault from the service
using soap::SoapConvertError;  // a reply that is no readable SOAP message
using soap::XmlParseError;     // a reply that is no XML

// The facts of a failed exchange (TransportError::Facts).
using soap::CertificateProblem;
using soap::ProxyUsed;
using soap::ReplyProblem;
using soap::SetupProblem;
using soap::TransportFacts;
using soap::TransportStage;

} // namespace authorizer
