/*
 * Sets the class name and schema path for CatalogueDefine.h, then includes it.
 */
#include "protocol/service/SimpleCallControlMessage.h"

#define ZD_MESSAGE_CLASS CSimpleCallControlMessage
#define ZD_SCHEMA_FILE "protocol/service/SimpleCallControlMessage.def"
#include "protocol/service/CatalogueDefine.h"
