#pragma once
// Basic call control inside the call-control message: set-up steps, the
// calling and called numbers and the end cause.
#include "protocol/service/CatalogueSchema.h"

class CSimpleCallControlMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CSimpleCallControlMessage();
    CSimpleCallControlMessage& operator=(const CSimpleCallControlMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/SimpleCallControlMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
