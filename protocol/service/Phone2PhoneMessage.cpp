/*
 * Generates the members of CPhone2PhoneMessage from its schema list, which the two macros select.
 */
#include "protocol/service/Phone2PhoneMessage.h"

#define ZD_MESSAGE_CLASS CPhone2PhoneMessage
#define ZD_SCHEMA_FILE "protocol/service/Phone2PhoneMessage.def"
#include "protocol/service/CatalogueDefine.h"
