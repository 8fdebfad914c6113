/*
 * Expands the message's schema table three times into name functions, constructors and assignment.
 */
#include "protocol/service/AdditionalCallControlVoipBearerMessage.h"

#define ZD_MESSAGE_CLASS CAdditionalCallControlVoipBearerMessage
#define ZD_SCHEMA_FILE "protocol/service/AdditionalCallControlVoipBearerMessage.def"
#include "protocol/service/CatalogueDefine.h"
