#pragma once
// The chat sub-message of the client/connection-server envelope: test and
// chat texts and the delivery states of a message. The client only carries
// received ones back unchanged.
#include "protocol/service/CatalogueSchema.h"
#include "protocol/service/DulvError.h"

class CChatMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CChatMessage();
    CChatMessage& operator=(const CChatMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/ChatMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
