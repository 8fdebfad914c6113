#pragma once
// The call-control sub-message of the client/connection-server envelope:
// basic call control, media bearer and in-call signalling as nested
// messages. The client only carries received ones back unchanged.
#include "protocol/service/AdditionalCallControlVoipBearerMessage.h"
#include "protocol/service/AdditionalZeqVoipSignalingMessage.h"
#include "protocol/service/CatalogueSchema.h"
#include "protocol/service/SimpleCallControlMessage.h"

class CCallControlMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CCallControlMessage();
    CCallControlMessage& operator=(const CCallControlMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/CallControlMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
