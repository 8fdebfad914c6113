/*
 * Send carries a message through the whole path: open the queue if needed, begin a transaction,
 * send, commit, release. m_queue is the state that the methods share, and 0 means closed. The
 * format name is built once and serves for opening, for error texts and for the backlog query.
 */
#include "framework/services/MQDestination.h"

#include "framework/core/FormatText.h"
#include "framework/core/FrameworkLock.h"

#include <cstdio>

namespace Zeq::Ng::Connections::MQ::_Private {

// The format name is built from the members, because the parameters have been moved from by then.
// This needs m_sRemoteAddress and m_sRemoteQueue declared before m_sFormatName.
CMQDestination::CMQDestination(IMQRuntime& runtime, CMQErrorReporter& reporter, std::string sConfigurationName,
    std::string sRemoteQueue, std::string sRemoteAddress)
    : m_runtime(runtime)
    , m_reporter(reporter)
    , m_sRemoteQueue(std::move(sRemoteQueue))
    , m_sRemoteAddress(std::move(sRemoteAddress))
    , m_sConfigurationName(std::move(sConfigurationName))
    , m_sFormatName(BuildFormatName(m_sRemoteAddress, m_sRemoteQueue))
{
}

CMQDestination::~CMQDestination()
{
    Close();
}

std::string CMQDestination::BuildFormatName(const std::string& sRemoteAddress, const std::string& sRemoteQueue)
{
    int a = 0, b = 0, c = 0, d = 0;
    const bool bAddress = std::sscanf(sRemoteAddress.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) == 4;
    return (bAddress ? "DIRECT=TCP:" : "DIRECT=OS:") + sRemoteAddress + "\\Private$\\" + sRemoteQueue;
}

uint32_t CMQDestination::Open()
{
    TQueueHandle queue = 0;
    const uint32_t uiResult = m_runtime.OpenQueue(m_sFormatName, kMqSendAccess, kMqDenyNone, queue);
    // A successful result with a zero handle also counts as a failure; the return below then
    // substitutes an error code, so callers don't see success without a queue.
    const bool bFailed = MqFailed(uiResult) || queue == 0;
    m_queue = bFailed ? 0 : queue;
    Synchronization::CFrameworkLock lock;
    // Called after a success too, so that the reporter can turn an earlier error into Ok.
    m_reporter.ReportOpenFailure(bFailed, m_sConfigurationName, m_sRemoteQueue, m_sRemoteAddress);
    return bFailed && !MqFailed(uiResult) ? kMqErrorServiceNotAvailable : uiResult;
}

void CMQDestination::Close()
{
    if (m_queue != 0) {
        m_runtime.CloseQueue(m_queue);
        m_queue = 0;
    }
}

bool CMQDestination::Send(const CMQMessage& message, std::string& sErrorText)
{
    if (m_queue == 0) {
        const uint32_t uiOpen = Open();
        if (m_queue == 0) {
            sErrorText = FormatText(
                "MQ: Unable to send message, MQ:%s is not open (error:0x%x", m_sFormatName.c_str(), uiOpen);
            return false;
        }
    }
    TTransaction transaction = 0;
    uint32_t uiResult = m_runtime.BeginTransaction(transaction);
    bool bSent = false;
    if (MqFailed(uiResult)) {
        sErrorText = FormatText(
            "MQ: Unable to start message transaction MQ:%s (error:0x%x)", m_sFormatName.c_str(), uiResult);
    } else {
        uiResult = m_runtime.SendMessage(m_queue, message, transaction);
        if (MqFailed(uiResult)) {
            // Only a failed send is aborted here; a failed commit goes straight to the release,
            // which every begun transaction reaches.
            m_runtime.AbortTransaction(transaction);
            sErrorText
                = FormatText("MQ: Unable to send message to MQ:%s (error:0x%x)", m_sFormatName.c_str(), uiResult);
        } else {
            uiResult = m_runtime.CommitTransaction(transaction);
            if (MqFailed(uiResult)) {
                sErrorText = FormatText(
                    "MQ: Unable to commit transaction MQ:%s (error:0x%x)", m_sFormatName.c_str(), uiResult);
            } else {
                bSent = true;
            }
        }
        m_runtime.ReleaseTransaction(transaction);
    }
    if (bSent) {
        ++m_uiSentCount;
    } else {
        Close();
    }
    return bSent;
}

uint32_t CMQDestination::GetQueueLength()
{
    if (m_queue == 0) {
        return kNoLength;
    }
    uint32_t uiCount = 0;
    if (MqFailed(m_runtime.MgmtGetInfo("QUEUE=" + m_sFormatName, uiCount))) {
        // A count that can't be read must not look like 0, which would mean an empty backlog.
        return kNoLength;
    }
    return uiCount;
}

} // namespace Zeq::Ng::Connections::MQ::_Private
