#pragma once
// The GSM-proxy (local access) sub-message of the client/connection-server
// envelope: a geographic access number for a call. The client only carries
// received ones back unchanged.
#include "protocol/service/CatalogueSchema.h"

class GsmProxyMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    GsmProxyMessage();
    GsmProxyMessage& operator=(const GsmProxyMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/GsmProxyMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
