#pragma once
// Takes status messages from any thread and delivers them to a status server.
// Each message is filed in a send cache keyed by its origin and what it is
// about, so that an unchanged Error or Ok is not sent twice, an Ok replaces
// the Error it clears, and a burst of identical Unattended messages becomes
// one message with a repeat count every 30 seconds. Every message gets a
// line in the framework log and goes out in a status data packet over the
// link to the server; when the link comes up the sender logs on and sends
// the whole cache again, and it acts on the packets the server sends back.
//
// SendStatusMessage may be called from any thread. The update thread files
// and sends under the framework lock; the link's callbacks (OnConnected,
// AsyncSocketCallback, HandleDataPacket) are called with it held.
#include "framework/config/StatusDataPacket.h"
#include "framework/config/StatusMessage.h"
#include "framework/messaging/BufferQueue.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace Zeq::Ng::Fcr {

// The link to the status server as the sender uses it.
class IStatusLink
{
public:
    virtual ~IStatusLink() = default;
    virtual bool IsConnected() const = 0;
    // One status data packet as one frame; with a send id other than 0 the
    // link reports through AsyncSocketCallback when the packet has left.
    virtual bool Send(const uint8_t* pData, uint32_t uiLength, uint32_t uiSendId) = 0;
};

struct TStatusSenderSettings
{
    int32_t iProcess = 0;
    int32_t iInstance = 0;
    std::string sServerAddress = "127.0.0.1";
    uint32_t uiServerPort = 10300;
    std::string sApplicationName;
    int32_t iLogonA = -1;
    int32_t iLogonB = -1;
};

class CStatusMessageInterface
{
public:
    // Seconds since 1970.
    using FClock = std::function<int64_t()>;

    static constexpr int64_t kRepeatIntervalSeconds = 30;
    static constexpr int64_t kSendIdLifetimeSeconds = 7200;
    static constexpr uint32_t kIdleWaitMs = 3000;

    explicit CStatusMessageInterface(IStatusLink& link, FClock clock = {});
    virtual ~CStatusMessageInterface();
    CStatusMessageInterface(const CStatusMessageInterface&) = delete;
    CStatusMessageInterface& operator=(const CStatusMessageInterface&) = delete;

    // False for process number 0. Without bStartThread the caller turns the
    // update loop itself with RunOnce.
    bool Init(const TStatusSenderSettings& settings, bool bStartThread = true);
    // Stops the update thread and waits for it (with the framework lock
    // released); the send cache stays.
    void Exit();
    bool IsInitialised() const { return m_bInitialised; }

    // Queues a copy and clears the caller's message; false when not initialised.
    bool SendStatusMessage(CStatusMessage& message, int32_t iInstance, const char* pszConcerningComputerName,
        int32_t iConcerningProcess, int32_t iConcerningInstance, bool bForce, bool bLog, int64_t i64Time);

    // One turn of the update loop: files and sends one queued message, or
    // after uiWaitMs without one runs the repeat pass. False when stopping.
    bool RunOnce(uint32_t uiWaitMs);

    // The link's events, with the framework lock held.
    void OnConnected();
    void AsyncSocketCallback(uint32_t uiSendId, uint32_t uiLength);
    void HandleDataPacket(const uint8_t* pData, uint32_t uiLength);

    void ClearAllStatusMessages(const std::string& sComputerName, int32_t iProcess, int32_t iInstance);

    // The cached messages in key order (for diagnostics and tests).
    std::vector<CStatusMessage> GetCachedMessages() const;
    int32_t GetProcessNumber() const { return m_settings.iProcess; }

private:
    struct TQueueRecord
    {
        std::unique_ptr<CStatusMessage> pMessage;
        std::string sComputerName;
        int32_t iProcess = 0;
        int32_t iInstance = 0;
        std::string sConcerningComputerName;
        int32_t iConcerningProcess = 0;
        int32_t iConcerningInstance = -1;
        int32_t iRepeats = 0;
        bool bClear = false;
        bool bForce = false;
        bool bLog = false;
        int64_t i64Time = 0;
        std::string sApplicationName;
    };
    // process, instance, code, concerning process, concerning instance, host key, key text
    using TCacheKey = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, std::string, std::string>;
    struct TCacheEntry
    {
        int32_t iProcess = 0;
        int32_t iInstance = 0;
        int32_t iRepeats = 0;
        std::string sComputerName;
        std::string sConcerningComputerName;
        int32_t iConcerningProcess = 0;
        int32_t iConcerningInstance = -1;
        int64_t i64Time = 0;
        CStatusMessage message;
        int64_t i64LastSent = 0;
        int32_t iRepeatsSent = 0;
    };
    struct TSendIdRecord
    {
        TCacheKey key;
        int64_t i64SendTime = 0;
        int32_t iRepeatsSent = 0;
    };

    // Queues a record as SendStatusMessage builds it; an Ok carries only its key fields.
    void QueueRecord(const CStatusMessage& message, std::string sComputerName, int32_t iProcess,
        int32_t iInstance, std::string sConcerningComputerName, int32_t iConcerningProcess,
        int32_t iConcerningInstance, bool bClear, bool bForce, bool bLog, int64_t i64Time,
        std::string sApplicationName);
    void HandleRecord(TQueueRecord& record);
    void RepeatPass();
    void Logon();
    void SendCache();
    void HandleClearRequest(const TStatusDataPacket& packet);
    // Encodes a status packet of the type from the entry's fields; 0 when it does not fit.
    uint32_t EncodeStatusPacket(uint32_t uiType, const TCacheEntry& entry, int32_t iRepeats,
        int64_t i64SendTime, bool bWithV4, const std::string& sApplicationName);
    void Log(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    int64_t Now() const { return m_clock(); }
    void UpdateThread();

    IStatusLink& m_link;
    FClock m_clock;
    TStatusSenderSettings m_settings;
    std::string m_sComputerName;
    std::atomic<bool> m_bInitialised {false};
    std::map<TCacheKey, TCacheEntry> m_cache;
    std::map<uint32_t, TSendIdRecord> m_sendIds;
    std::atomic<bool> m_bStopping {false};
    CBufferQueue<TQueueRecord*> m_queue;
    Platform::CThread m_thread;
    uint32_t m_uiSendId = 0;
    std::vector<uint8_t> m_buffer;
};

} // namespace Zeq::Ng::Fcr
