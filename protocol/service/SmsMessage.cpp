/*
 * Sets the SMS class name and schema path for CatalogueDefine.h, then includes it.
 */
#include "protocol/service/SmsMessage.h"

#define ZD_MESSAGE_CLASS CSmsMessage
#define ZD_SCHEMA_FILE "protocol/service/SmsMessage.def"
#include "protocol/service/CatalogueDefine.h"
