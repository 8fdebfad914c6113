#pragma once
// The Message Queuing run time as the queue senders call it: open and close a
// destination queue, transactions, sending and the outgoing message count.
// Message Queuing has no run time on Linux: CMQRuntime is the process-wide
// run time that is never loaded, so every call gives
// kMqErrorServiceNotAvailable; tests plug in a run time of their own.
#include "framework/services/MQMessage.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng::Connections::MQ::_Private {

// Results are HRESULT values: 0 is success, a value with the top bit set a failure.
inline constexpr uint32_t kMqOk = 0;
inline constexpr uint32_t kMqErrorServiceNotAvailable = 0xC00E000B;
inline constexpr uint32_t kMqSendAccess = 2;
inline constexpr uint32_t kMqDenyNone = 0;

inline bool MqFailed(uint32_t uiResult)
{
    return (uiResult & 0x80000000u) != 0;
}

using TQueueHandle = uintptr_t;
using TTransaction = uintptr_t;

// Each call may come from any thread; the run time serialises what it needs.
class IMQRuntime
{
public:
    virtual ~IMQRuntime() = default;
    // True when the run time and every entry point it needs are there.
    virtual bool Load() = 0;
    // Tries Load once more, with the framework lock held, when not loaded.
    virtual uint32_t OpenQueue(
        const std::string& sFormatName, uint32_t uiAccess, uint32_t uiShareMode, TQueueHandle& handle)
        = 0;
    virtual uint32_t CloseQueue(TQueueHandle handle) = 0;
    virtual uint32_t BeginTransaction(TTransaction& transaction) = 0;
    virtual uint32_t CommitTransaction(TTransaction transaction) = 0;
    virtual uint32_t AbortTransaction(TTransaction transaction) = 0;
    virtual void ReleaseTransaction(TTransaction transaction) = 0;
    virtual uint32_t SendMessage(TQueueHandle handle, const CMQMessage& message, TTransaction transaction) = 0;
    // The number of messages waiting to leave this computer for a queue, by
    // its object name ("QUEUE=" and the format name).
    virtual uint32_t MgmtGetInfo(const std::string& sObjectName, uint32_t& uiMessageCount) = 0;
};

class CMQRuntime final : public IMQRuntime
{
public:
    static CMQRuntime& GetInstance();

    bool Load() override { return false; }
    uint32_t OpenQueue(const std::string&, uint32_t, uint32_t, TQueueHandle&) override;
    uint32_t CloseQueue(TQueueHandle) override { return kMqErrorServiceNotAvailable; }
    uint32_t BeginTransaction(TTransaction&) override { return kMqErrorServiceNotAvailable; }
    uint32_t CommitTransaction(TTransaction) override { return kMqErrorServiceNotAvailable; }
    uint32_t AbortTransaction(TTransaction) override { return kMqErrorServiceNotAvailable; }
    void ReleaseTransaction(TTransaction) override { }
    uint32_t SendMessage(TQueueHandle, const CMQMessage&, TTransaction) override
    {
        return kMqErrorServiceNotAvailable;
    }
    uint32_t MgmtGetInfo(const std::string&, uint32_t&) override { return kMqErrorServiceNotAvailable; }
};

} // namespace Zeq::Ng::Connections::MQ::_Private
