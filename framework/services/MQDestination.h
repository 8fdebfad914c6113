#pragma once
// One Message Queuing destination queue on a remote computer, named by its
// direct format name: opened for sending on first use, each message sent in
// a transaction of its own, closed after a failed send so that the next send
// opens it anew, and its outgoing backlog read on this computer.
//
// Send runs on a store thread without the framework lock (it takes the lock
// only to report the open result); one store thread uses a destination at a
// time. The other operations run with the framework lock held.
#include "framework/services/MQErrorReporter.h"
#include "framework/services/MQRuntime.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng::Connections::MQ::_Private {

class CMQDestination
{
public:
    static constexpr uint32_t kNoLength = 0xFFFFFFFFu;

    CMQDestination(IMQRuntime& runtime, CMQErrorReporter& reporter, std::string sConfigurationName,
        std::string sRemoteQueue, std::string sRemoteAddress);
    ~CMQDestination();
    CMQDestination(const CMQDestination&) = delete;
    CMQDestination& operator=(const CMQDestination&) = delete;

    // "DIRECT=TCP:" for a dotted address of four numbers, "DIRECT=OS:" for a
    // computer name, then the address, "\Private$\" and the queue.
    static std::string BuildFormatName(const std::string& sRemoteAddress, const std::string& sRemoteQueue);

    uint32_t Open();
    void Close();
    // False with the reason in sErrorText when the message did not go.
    bool Send(const CMQMessage& message, std::string& sErrorText);
    // The messages waiting to leave for this queue; kNoLength when the queue
    // is not open or the count cannot be read.
    uint32_t GetQueueLength();

    void MarkForRemoval() { m_bRemoveWhenIdle = true; }
    bool IsMarkedForRemoval() const { return m_bRemoveWhenIdle; }

    const std::string& GetRemoteQueue() const { return m_sRemoteQueue; }
    const std::string& GetRemoteAddress() const { return m_sRemoteAddress; }
    const std::string& GetFormatName() const { return m_sFormatName; }
    uint64_t GetSentCount() const { return m_uiSentCount; }
    bool IsOpen() const { return m_queue != 0; }

private:
    IMQRuntime& m_runtime;
    CMQErrorReporter& m_reporter;
    std::string m_sRemoteQueue;
    std::string m_sRemoteAddress;
    std::string m_sConfigurationName;
    std::string m_sFormatName;
    uint64_t m_uiSentCount = 0;
    bool m_bRemoveWhenIdle = false;
    TQueueHandle m_queue = 0;
};

} // namespace Zeq::Ng::Connections::MQ::_Private
