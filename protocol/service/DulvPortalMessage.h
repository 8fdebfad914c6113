#pragma once
// The portal message of the client/connection-server envelope: sessions of
// opaque data between an endpoint and a portal. The client only carries
// received ones back unchanged.
#include "protocol/service/CatalogueSchema.h"

namespace Zeq::DULV::Portal::_Private {

class CDulvPortalMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CDulvPortalMessage();
    CDulvPortalMessage& operator=(const CDulvPortalMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/DulvPortalMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};

} // namespace Zeq::DULV::Portal::_Private
