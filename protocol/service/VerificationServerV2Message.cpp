/*
 * Turns the message's .def schema into the class's member definitions, by way of the macros set
 * below.
 */
#include "protocol/service/VerificationServerV2Message.h"

#include "protocol/service/SharedEnumNames.h"

using namespace Zeq::Ng::Messaging::Catalogue;

#define ZD_MESSAGE_CLASS CVerificationServerV2Message
#define ZD_SCHEMA_FILE "protocol/service/VerificationServerV2Message.def"
#include "protocol/service/CatalogueDefine.h"
