// The errors a call through the service can end with, for the layers above
// that tell them apart (to explain a failure to the operator).
#pragma once

#include "service/soap/errors.h"

namespace wsfarmaciapopular {

using soap::ENetException;                 // HTTP status, empty or non-SOAP reply
using soap::ENetHTTPCertificateException;  // the server's certificate was refused
using soap::ENetHTTPException;             // the transport: connect, TLS, send, receive
using soap::ERemotableException;           // a SOAP fault from the service
using soap::ESOAPDomConvertError;          // a reply that is no readable SOAP message
using soap::EXmlParseError;                // a reply that is no XML

// The facts of a failed exchange (ENetException::Facts).
using soap::CertificateProblem;
using soap::ProxyUsed;
using soap::ReplyProblem;
using soap::SetupProblem;
using soap::TransportFacts;
using soap::TransportStage;

} // namespace wsfarmaciapopular
