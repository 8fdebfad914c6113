/*
 * Generates the members of CLocationMessage from its schema list, which the two macros select.
 */
#include "protocol/service/LocationMessage.h"

#define ZD_MESSAGE_CLASS CLocationMessage
#define ZD_SCHEMA_FILE "protocol/service/LocationMessage.def"
#include "protocol/service/CatalogueDefine.h"
