/*
 * Defines the portal message's members by expanding its schema file for the class.
 */
#include "protocol/service/DulvPortalMessage.h"

namespace Zeq::DULV::Portal::_Private {

#define ZD_MESSAGE_CLASS CDulvPortalMessage
#define ZD_SCHEMA_FILE "protocol/service/DulvPortalMessage.def"
#include "protocol/service/CatalogueDefine.h"

} // namespace Zeq::DULV::Portal::_Private
