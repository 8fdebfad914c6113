#pragma once
// Checks a user notification that the server pushed: complete when it has
// its id, the user name and the session id.
#include "client/kernel/SessionBase.h"

namespace Zeq::Ng {

class CUNSSessionReceiver : public CSessionBase
{
public:
    // A live session that ends when processed or when its time is up.
    static CUNSSessionReceiver* Create(Timers::CTimers& timers, CUserNotificationClientMessage* pOutcome = nullptr);
    // Checks the notification; the answer is outcome's Result. True when
    // the notification was complete.
    static bool Receive(Timers::CTimers& timers, const CUserNotificationClientMessage& notification,
        CUserNotificationClientMessage& outcome);

    void Process() override;

private:
    using CSessionBase::CSessionBase;
};

} // namespace Zeq::Ng
