/*
 * Names the class and its schema before including the shared definition header.
 */
#include "protocol/service/ChatMessage.h"

#define ZD_MESSAGE_CLASS CChatMessage
#define ZD_SCHEMA_FILE "protocol/service/ChatMessage.def"
#include "protocol/service/CatalogueDefine.h"
