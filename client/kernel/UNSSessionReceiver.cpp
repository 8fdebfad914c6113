/*
 * Checks one pushed notification by running it through a short-lived session object. Receive
 * creates the session on the heap, copies in the message and processes it at once, so the answer
 * is already in the caller's outcome when it returns.
 */
#include "client/kernel/UNSSessionReceiver.h"

namespace Zeq::Ng {

CUNSSessionReceiver* CUNSSessionReceiver::Create(Timers::CTimers& timers, CUserNotificationClientMessage* pOutcome)
{
    return new CUNSSessionReceiver(timers, pOutcome);
}

bool CUNSSessionReceiver::Receive(Timers::CTimers& timers, const CUserNotificationClientMessage& notification,
    CUserNotificationClientMessage& outcome)
{
    // Nobody deletes pReceiver here: processing ends the session, so the pointer must not be used
    // after Process.
    CUNSSessionReceiver* pReceiver = Create(timers, &outcome);
    pReceiver->SetMessage(notification);
    pReceiver->Process();
    return outcome.m_cResult.success.Get();
}

void CUNSSessionReceiver::Process()
{
    const CUserNotificationClientMessage& message = GetWorkMessage();
    // The order picks the reported element: with user name and session id both absent, the text is
    // "Missing IE UserName".
    if (!message.m_cNotificationID.IsPresent())
        Fail("Missing IE Id");
    else if (!message.m_cUserName.IsPresent())
        Fail("Missing IE UserName");
    else if (!message.m_cSessionID.IsPresent())
        Fail("Missing IE SessionInfo");
    else
        Succeed();
}

} // namespace Zeq::Ng
