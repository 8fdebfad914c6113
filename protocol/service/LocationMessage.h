#pragma once
// The location sub-message of the client/connection-server envelope: a
// device's position and who reports it. The client only carries received
// ones back unchanged.
#include "protocol/service/CatalogueSchema.h"

class CLocationMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CLocationMessage();
    CLocationMessage& operator=(const CLocationMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/LocationMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
