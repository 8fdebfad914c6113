/*
 * Turns this message's schema table into its constructors, name functions and assignment.
 */
#include "protocol/service/AdditionalZeqVoipSignalingMessage.h"

#define ZD_MESSAGE_CLASS CAdditionalZeqVoipSignalingMessage
#define ZD_SCHEMA_FILE "protocol/service/AdditionalZeqVoipSignalingMessage.def"
#include "protocol/service/CatalogueDefine.h"
