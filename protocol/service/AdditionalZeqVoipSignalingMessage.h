#pragma once
// In-call signalling inside the call-control message: DTMF, charges, end
// cause, references and voice-quality statistics.
#include "protocol/service/CatalogueSchema.h"

class CAdditionalZeqVoipSignalingMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CAdditionalZeqVoipSignalingMessage();
    CAdditionalZeqVoipSignalingMessage& operator=(const CAdditionalZeqVoipSignalingMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/AdditionalZeqVoipSignalingMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
