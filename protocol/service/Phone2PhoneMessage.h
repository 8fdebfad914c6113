#pragma once
// The phone-to-phone sub-message of the client/connection-server envelope:
// a call between two telephone numbers billed per leg. The client only
// carries received ones back unchanged.
#include "protocol/service/CatalogueSchema.h"

class CPhone2PhoneMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CPhone2PhoneMessage();
    CPhone2PhoneMessage& operator=(const CPhone2PhoneMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/Phone2PhoneMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
