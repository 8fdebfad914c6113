#pragma once
// Short-lived objects that each handle one incoming service message: a
// session keeps its own copy of the message, records its outcome in the
// message's Result, and ends. Sessions are counted in a process-wide list;
// one that is never processed ends when its 300000 ms timer expires.
// Created, processed and ended under the framework lock.
#include <cstdint>
#include <string>

#include "framework/core/Timers.h"
#include "protocol/service/UserNotificationClientMessage.h"

namespace Zeq::Ng {

class CSessionBase : public Timers::ITimers
{
public:
    static constexpr uint32_t kLifetimeMs = 300000;

    struct TStatistics
    {
        uint32_t uiCount = 0; // alive now
        uint32_t uiAdded = 0; // since start
        uint32_t uiPeak = 0; // most alive at once
    };
    static void GetStatistics(TStatistics& statistics);

    CSessionBase(const CSessionBase&) = delete;
    CSessionBase& operator=(const CSessionBase&) = delete;

    // Replaces the work message with a copy of the given one.
    void SetMessage(const CUserNotificationClientMessage& message);
    // Records the outcome and ends the session: it must not be used after.
    virtual void Process() = 0;

    int64_t GetCreationTime() const { return m_iCreationTime; }

protected:
    // pOutcome, when given, receives the work message with its Result just
    // before the session ends.
    CSessionBase(Timers::CTimers& timers, CUserNotificationClientMessage* pOutcome);
    virtual ~CSessionBase();

    const CUserNotificationClientMessage& GetWorkMessage() const { return m_message; }
    // Result 1 with an empty text; ends the session.
    void Succeed();
    // Result 0 with the text; ends the session.
    void Fail(const std::string& sText);

private:
    // The session's time is up: it ends unprocessed.
    void OnTimer(uintptr_t uiKey) override;
    void End();

    Timers::CTimers& m_timers;
    CUserNotificationClientMessage* m_pOutcome;
    int64_t m_iCreationTime;
    CUserNotificationClientMessage m_message;
};

} // namespace Zeq::Ng
