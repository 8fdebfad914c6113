#pragma once
// The media bearer of a call inside the call-control message: offered
// codecs, media address, telephone events, T.38, HTTPS proxy, encryption and
// ICE data.
#include "protocol/service/CatalogueSchema.h"

class CAdditionalCallControlVoipBearerMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CAdditionalCallControlVoipBearerMessage();
    CAdditionalCallControlVoipBearerMessage& operator=(const CAdditionalCallControlVoipBearerMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/AdditionalCallControlVoipBearerMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
