#pragma once
// Where the framework service clients send their status messages: the
// framework's status-message connection unless a test gives its own.
#include "framework/config/StatusMessage.h"

namespace Zeq::Ng {

class IStatusMessageSender
{
public:
    virtual ~IStatusMessageSender() = default;
    virtual void SendStatusMessage(CStatusMessage& message) = 0;
};

// The process-wide sender over the status-message connection.
IStatusMessageSender& GetFcrStatusSender();

} // namespace Zeq::Ng
