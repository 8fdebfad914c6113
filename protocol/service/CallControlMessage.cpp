/*
 * Generates the message's constructors and assignment from its schema table.
 */
#include "protocol/service/CallControlMessage.h"

#define ZD_MESSAGE_CLASS CCallControlMessage
#define ZD_SCHEMA_FILE "protocol/service/CallControlMessage.def"
#include "protocol/service/CatalogueDefine.h"
