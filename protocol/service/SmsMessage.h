#pragma once
// The SMS sub-message of the client/connection-server envelope: a request or
// a response with A and B numbers, text, message id, result and character
// count. The client only carries received ones back unchanged.
#include "protocol/service/CatalogueSchema.h"

class CSmsMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CSmsMessage();
    CSmsMessage& operator=(const CSmsMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/SmsMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
