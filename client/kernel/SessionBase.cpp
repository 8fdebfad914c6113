/*
 * Keeps the live sessions in one process-wide list and lets each delete itself: through Succeed or
 * Fail once the outcome is recorded, or through its timer when neither comes. The constructor
 * enters the session in the list and starts the timer, and the destructor undoes both. Because a
 * session ends with "delete this", it has to be created with new.
 */
#include "client/kernel/SessionBase.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;

struct TSessionList
{
    std::vector<CSessionBase*> sessions;
    uint32_t uiAdded = 0;
    uint32_t uiPeak = 0;
};

TSessionList& Sessions()
{
    static TSessionList list;
    return list;
}

using EResult = CUserNotificationClientMessage::IEResult::EResult;

} // namespace

void CSessionBase::GetStatistics(TStatistics& statistics)
{
    CFrameworkLock lock;
    const TSessionList& list = Sessions();
    statistics.uiCount = static_cast<uint32_t>(list.sessions.size());
    statistics.uiAdded = list.uiAdded;
    statistics.uiPeak = list.uiPeak;
}

CSessionBase::CSessionBase(Timers::CTimers& timers, CUserNotificationClientMessage* pOutcome)
    : m_timers(timers)
    , m_pOutcome(pOutcome)
    , m_iCreationTime(static_cast<int64_t>(std::time(nullptr)))
{
    CFrameworkLock lock;
    // The object's address is the timer key: it is unique among live sessions, and the destructor
    // can derive it again.
    m_timers.SetTimer(*this, reinterpret_cast<uintptr_t>(this), kLifetimeMs, false);
    TSessionList& list = Sessions();
    list.sessions.push_back(this);
    ++list.uiAdded;
    // Taken after the insertion, so the new session counts. If two are alive, one ends and another
    // starts, the count is 2, the total 3 and the peak still 2.
    list.uiPeak = std::max(list.uiPeak, static_cast<uint32_t>(list.sessions.size()));
}

CSessionBase::~CSessionBase()
{
    CFrameworkLock lock;
    std::vector<CSessionBase*>& sessions = Sessions().sessions;
    sessions.erase(std::remove(sessions.begin(), sessions.end(), this), sessions.end());
    const uintptr_t uiKey = reinterpret_cast<uintptr_t>(this);
    // A session ended by its timer has none left to kill; in the other cases a timer left running
    // would fire on a destroyed object.
    if (m_timers.IsTimerSet(uiKey))
        m_timers.KillTimer(uiKey);
}

void CSessionBase::SetMessage(const CUserNotificationClientMessage& message)
{
    m_message.Clear();
    m_message = message;
}

void CSessionBase::Succeed()
{
    auto& result = m_message.m_cResult;
    result.SetPresent(true);
    result.success.Set(true);
    result.result.Set(EResult::notificationDelivered);
    result.description.Set("");
    End();
}

void CSessionBase::Fail(const std::string& sText)
{
    auto& result = m_message.m_cResult;
    result.SetPresent(true);
    result.success.Set(false);
    result.result.Set(static_cast<EResult>(0));
    result.description.Set(sText);
    End();
}

// Does not go through End, so the caller's outcome object stays untouched.
void CSessionBase::OnTimer(uintptr_t)
{
    // Nobody will process it any more; the timer is already spent.
    delete this;
}

void CSessionBase::End()
{
    // The copy must come before the delete, which destroys m_message. The object pointed to has to
    // outlive the session.
    if (m_pOutcome != nullptr)
        *m_pOutcome = m_message;
    delete this;
}

} // namespace Zeq::Ng
