#pragma once
// The client's dialogue with the verification server: sending and checking
// codes for a phone number and listing the verified numbers.
#include "countries/VoipCommonTypes.h"
#include "protocol/service/CatalogueSchema.h"
#include "protocol/signaling/SignalingEnums.h"

class CVerificationServerV2Message : public Zeq::Ng::Messaging::CMessage
{
public:
    CVerificationServerV2Message();
    CVerificationServerV2Message& operator=(const CVerificationServerV2Message& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/VerificationServerV2Message.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
