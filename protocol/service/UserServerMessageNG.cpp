/*
 * Defines CUserServerMessageNG and its Encode, which empties a successful result's description in
 * the message itself before the base class encodes it.
 */
#include "protocol/service/UserServerMessageNG.h"

#include "protocol/service/SharedEnumNames.h"

using namespace Zeq::Ng::Messaging::Catalogue;

#define ZD_MESSAGE_CLASS CUserServerMessageNG
#define ZD_SCHEMA_FILE "protocol/service/UserServerMessageNG.def"
#include "protocol/service/CatalogueDefine.h"

void CUserServerMessageNG::Encode()
{
    if (m_cResult.IsPresent() && m_cResult.Success.Get()) {
        m_cResult.Description.Set("");
    }
    CMessage::Encode();
}
