#pragma once
// The user server's request and answer message, relayed by the connection
// server. A successful result goes out without a description.
#include "countries/VoipCommonTypes.h"
#include "protocol/service/CatalogueSchema.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

class CUserServerMessageNG : public Zeq::Ng::Messaging::CMessage
{
public:
    CUserServerMessageNG();
    CUserServerMessageNG& operator=(const CUserServerMessageNG& other);

    // Empties a successful result's description first.
    void Encode() override;

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/UserServerMessageNG.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
