#pragma once
// A notification that the server pushes to the signed-in client, and the
// client's delivery report in its Result IE.
#include "protocol/service/CatalogueSchema.h"

class CUserNotificationClientMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CUserNotificationClientMessage();
    CUserNotificationClientMessage& operator=(const CUserNotificationClientMessage& other);

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/UserNotificationClientMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on
};
