#pragma once
// The envelope of all traffic between the client and the connection server:
// V2 signalling as bytes, the service's sub-messages nested, and markers.
// The client fills only the V2 signalling; received envelopes keep every IE,
// unknown ones included, so one can go back as it came.
#include "protocol/service/CallControlMessage.h"
#include "protocol/service/CatalogueSchema.h"
#include "protocol/service/ChatMessage.h"
#include "protocol/service/DulvPortalMessage.h"
#include "protocol/service/GsmProxyMessage.h"
#include "protocol/service/LocationMessage.h"
#include "protocol/service/Phone2PhoneMessage.h"
#include "protocol/service/SmsMessage.h"
#include "protocol/service/UserAccountMessage.h"
#include "protocol/service/UserNotificationClientMessage.h"

class CZeriDarevoAndConnectionServerMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CZeriDarevoAndConnectionServerMessage();
    CZeriDarevoAndConnectionServerMessage& operator=(const CZeriDarevoAndConnectionServerMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/ZeriDarevoAndConnectionServerMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
