#pragma once
// The connection server's relay message: what it is to do (relay to the
// user server), its outcome, and the relayed message as payload.
#include "protocol/service/CatalogueSchema.h"

class CConnectionServerMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CConnectionServerMessage();
    CConnectionServerMessage& operator=(const CConnectionServerMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/ConnectionServerMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
