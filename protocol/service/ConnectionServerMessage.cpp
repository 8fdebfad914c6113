/*
 * Names the class and its schema before including the shared definition header.
 */
#include "protocol/service/ConnectionServerMessage.h"

#define ZD_MESSAGE_CLASS CConnectionServerMessage
#define ZD_SCHEMA_FILE "protocol/service/ConnectionServerMessage.def"
#include "protocol/service/CatalogueDefine.h"
