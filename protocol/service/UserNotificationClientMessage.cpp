/*
 * Sets the notification class name and schema path for CatalogueDefine.h, then includes it.
 */
#include "protocol/service/UserNotificationClientMessage.h"

#define ZD_MESSAGE_CLASS CUserNotificationClientMessage
#define ZD_SCHEMA_FILE "protocol/service/UserNotificationClientMessage.def"
#include "protocol/service/CatalogueDefine.h"
