/*
 * TMQTestServices puts the test doubles together into the TMQServices that a sender or group
 * takes. A send passes a gate the test can close, takes the next scripted result and leaves a line
 * in the call log. A failed send can then lead to a timer, which waits in a map until the test
 * fires it. The run time guards its state with a mutex of its own, since group threads and the
 * test use it at once, while timers and reports rely on the framework lock.
 */
#pragma once
// For tests of the message-queue senders: an in-process Message Queuing run
// time with queues by format name, scripted results and backlogs; a TimersV2
// service whose timers the test fires by hand; a status sender that records
// the reports; and a group owner that deletes finished groups.
#include "framework/core/FrameworkLock.h"
#include "framework/core/TimersV2.h"
#include "framework/services/MQErrorReporter.h"
#include "framework/services/MQLoadbalanceGroup.h"
#include "framework/services/MQRuntime.h"
#include "platform/Event.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Zeq::Ng::Connections::MQ::_Private::Testing {

// The upper limit for waits. A wait whose condition is met returns at once, so only failing tests
// take this long.
inline constexpr uint32_t kWaitMs = 10000;
inline constexpr uint32_t kMqErrorQueueNotFound = 0xC00E0003;

class CFakeMQRuntime final : public IMQRuntime
{
public:
    bool Load() override { return true; }
    // A failed open is logged and uses up its scripted result like a successful one, but leaves
    // the handle untouched.
    uint32_t OpenQueue(const std::string& sFormatName, uint32_t, uint32_t, TQueueHandle& handle) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back("open " + sFormatName);
        const uint32_t uiResult = Next(m_openResults);
        if (!MqFailed(uiResult)) {
            // Handles count up from 100 and are not reused, so a closed handle cannot be confused
            // with a later one.
            handle = m_nextHandle++;
            m_handles[handle] = sFormatName;
        }
        return uiResult;
    }
    uint32_t CloseQueue(TQueueHandle handle) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The name is read before the handle is erased. An unknown handle logs an empty name.
        m_calls.push_back("close " + m_handles[handle]);
        m_handles.erase(handle);
        return kMqOk;
    }
    uint32_t BeginTransaction(TTransaction& transaction) override
    {
        // Each transaction gets the same value, as the double keeps no state per transaction. The
        // log shows only how it ended, with "commit" or "abort".
        transaction = 1;
        return kMqOk;
    }
    uint32_t CommitTransaction(TTransaction) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back("commit");
        return kMqOk;
    }
    uint32_t AbortTransaction(TTransaction) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back("abort");
        return kMqOk;
    }
    void ReleaseTransaction(TTransaction) override { }
    uint32_t SendMessage(TQueueHandle handle, const CMQMessage& message, TTransaction) override
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        // Counted ahead of the gate, so that WaitForSendsEntered can see a send that is still
        // held.
        ++m_uiEntered;
        m_sendsChanged.notify_all();
        // Waiting releases the mutex, so the test can go on using the double. The result is taken
        // only after the gate opens, so one scripted while the send is held still applies to it.
        m_gateOpen.wait(guard, [this] { return !m_bHoldSends; });
        const uint32_t uiResult = Next(m_sendResults);
        // The body is the first property, where NewMessage puts it. A message without properties
        // is logged with an empty body.
        const std::string sBody(message.properties.empty() ? std::string()
                                                           : std::string(message.properties[0].value.begin(),
                                                               message.properties[0].value.end()));
        m_calls.push_back("send " + sBody + " to " + m_handles[handle] + (MqFailed(uiResult) ? " failed" : ""));
        // Failed sends count too: one failure and its successful retry make two.
        ++m_uiSends;
        m_sendsChanged.notify_all();
        return uiResult;
    }
    uint32_t MgmtGetInfo(const std::string& sObjectName, uint32_t& uiMessageCount) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The object name must carry the "QUEUE=" prefix that SetBacklog adds. For a queue without
        // a backlog set, the count is left unchanged.
        const auto it = m_backlogs.find(sObjectName);
        if (it == m_backlogs.end()) {
            return kMqErrorQueueNotFound;
        }
        uiMessageCount = it->second;
        return kMqOk;
    }

    void ScriptOpen(uint32_t uiResult)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_openResults.push_back(uiResult);
    }
    void ScriptSend(uint32_t uiResult)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sendResults.push_back(uiResult);
    }
    void SetBacklog(const std::string& sFormatName, uint32_t uiCount)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_backlogs["QUEUE=" + sFormatName] = uiCount;
    }
    // While held, sends wait inside SendMessage.
    void HoldSends(bool bHold)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bHoldSends = bHold;
        // Held sends check the flag again when woken, so notifying is harmless when the gate has
        // just been closed.
        m_gateOpen.notify_all();
    }
    // Sends begun, also those held.
    bool WaitForSendsEntered(uint32_t uiCount)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        // Counts from the creation of the double. ClearCalls empties the log but not this counter.
        return m_sendsChanged.wait_for(
            guard, std::chrono::milliseconds(kWaitMs), [&] { return m_uiEntered >= uiCount; });
    }
    bool WaitForSends(uint32_t uiCount)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_sendsChanged.wait_for(
            guard, std::chrono::milliseconds(kWaitMs), [&] { return m_uiSends >= uiCount; });
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.clear();
    }

private:
    // Hands out scripted results in the order they were added and success once they run out, so a
    // test scripts only the failures it needs. The caller holds the mutex.
    static uint32_t Next(std::deque<uint32_t>& results)
    {
        if (results.empty()) {
            return kMqOk;
        }
        const uint32_t uiResult = results.front();
        results.pop_front();
        return uiResult;
    }

    std::mutex m_mutex;
    std::condition_variable m_gateOpen;
    std::condition_variable m_sendsChanged;
    bool m_bHoldSends = false;
    uint32_t m_uiSends = 0;
    uint32_t m_uiEntered = 0;
    TQueueHandle m_nextHandle = 100;
    std::map<TQueueHandle, std::string> m_handles;
    std::deque<uint32_t> m_openResults;
    std::deque<uint32_t> m_sendResults;
    std::map<std::string, uint32_t> m_backlogs;
    std::vector<std::string> m_calls;
};

// Timers that fire only when the test says so; every call is made with the
// framework lock held.
class CManualTimers final : public TimersV2::Timers
{
public:
    void SetTimer(uint32_t uiIntervalMs, bool, TimersV2::ITimers& callback, uintptr_t uiUserData,
        TimersV2::TimerHandle& handle) override
    {
        // The flag is dropped, because a timer here fires once and is then gone.
        SetTimer(uiIntervalMs, callback, uiUserData, handle);
    }
    void SetTimer(uint32_t uiIntervalMs, TimersV2::ITimers& callback, uintptr_t uiUserData,
        TimersV2::TimerHandle& handle) override
    {
        // Handles rise from 1 and the map is sorted by them, so its first element is the timer set
        // earliest.
        handle = m_nextHandle++;
        m_timers[handle] = {&callback, uiUserData, uiIntervalMs};
        // The event resets itself when a wait succeeds, and several timers set before a wait count
        // as one signal.
        armed.Set();
    }
    void ResetTimer(TimersV2::TimerHandle handle, uint32_t uiIntervalMs) override
    {
        const auto it = m_timers.find(handle);
        if (it != m_timers.end()) {
            // Only the recorded interval changes. The timer keeps its place in the firing order.
            it->second.uiInterval = uiIntervalMs;
        }
    }
    void ResetTimer(TimersV2::TimerHandle) override { }
    void KillTimer(TimersV2::TimerHandle handle) override { m_timers.erase(handle); }

    // Fires the oldest timer; false when none is set.
    bool FireOldest()
    {
        Synchronization::CFrameworkLock lock;
        if (m_timers.empty()) {
            return false;
        }
        const auto it = m_timers.begin();
        const TimersV2::TimerHandle handle = it->first;
        const TTimer timer = it->second;
        // Copied and erased before the callback runs, because the callback may set or kill timers
        // and so change the map. A timer it sets gets a higher handle and fires after those
        // already there.
        m_timers.erase(it);
        timer.pCallback->OnTimer(handle, timer.uiUserData);
        return true;
    }
    size_t Count()
    {
        Synchronization::CFrameworkLock lock;
        return m_timers.size();
    }
    uint32_t OldestInterval()
    {
        Synchronization::CFrameworkLock lock;
        // Zero is also the answer when no timer is set, so Count tells the two cases apart.
        return m_timers.empty() ? 0 : m_timers.begin()->second.uiInterval;
    }

    Platform::CEvent armed {Platform::EEventReset::Auto};

private:
    struct TTimer
    {
        TimersV2::ITimers* pCallback = nullptr;
        uintptr_t uiUserData = 0;
        uint32_t uiInterval = 0;
    };
    TimersV2::TimerHandle m_nextHandle = 1;
    std::map<TimersV2::TimerHandle, TTimer> m_timers;
};

// "Error: <text> [<key fields>]" per report, under the framework lock.
class CRecordingStatusSender final : public IStatusMessageSender
{
public:
    void SendStatusMessage(CStatusMessage& message) override
    {
        std::string sLine = CStatusMessage::GetStatusTypeName(message.StatusType);
        sLine += " " + std::to_string(message.Code) + ":";
        for (const CStatusMessage::TFieldTypeStructV1& field : message.GetFields()) {
            // Going through c_str() ends the text at its first zero character, so a value stored
            // with a terminator compares equal to a plain literal.
            sLine += " " + std::to_string(field.FieldCode) + "="
                + std::string(field.Value.begin(), field.Value.end()).c_str();
        }
        reports.push_back(sLine);
    }
    std::vector<std::string> Take()
    {
        Synchronization::CFrameworkLock lock;
        std::vector<std::string> taken;
        // Swapping hands over the reports and leaves the list empty, so the next call returns only
        // newer ones.
        taken.swap(reports);
        return taken;
    }

    std::vector<std::string> reports;
};

inline CMQMessage* NewMessage(const std::string& sBody)
{
    auto* pMessage = new CMQMessage;
    // The body has to be the first property, because the fake run time logs that one.
    pMessage->properties.push_back({1, std::vector<uint8_t>(sBody.begin(), sBody.end())});
    return pMessage;
}

// Everything a group needs, with the run time, timers and status of the test.
struct TMQTestServices
{
    CFakeMQRuntime runtime;
    CManualTimers timers;
    CRecordingStatusSender status;
    // The order of these members matters: the reporter takes the status sender above it, and
    // services refers to the members before it.
    CMQErrorReporter reporter {status};
    TMQServices services {runtime, reporter, timers, CThreadPool::GetInstance()};
};

} // namespace Zeq::Ng::Connections::MQ::_Private::Testing
