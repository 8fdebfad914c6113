/*
 * Gathers lines per link and storage type and sends each batch as one message. A write looks up
 * the link's state by connection name and hands it the line, which joins the batch of its type or,
 * when that batch is due, leaves together with it. A timer takes the same path without a line, so
 * a batch that gets no more lines still goes out. The batches of a link share one message object
 * and one loss count, so writes and timer calls must not overlap; the framework lock keeps them
 * apart. Lines still lingering when a link goes down are dropped.
 */
#include "framework/services/ManagementServerConnection.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/LogTrace.h"
#include "platform/TickSource.h"

#include <array>

namespace Zeq::Ng::Connections {
namespace {

using Storage::IStorageInterface;
using Storage::TStorageBuffer;

// A batch's timer is set this much past its time limit, so that the age test in IsDue passes when
// it fires: a status batch is due after 1000 ms and its timer is set to 1500 ms. A timer call that
// finds the batch not yet due does not set the timer again.
constexpr uint32_t kTimerSlackMs = 500;

// One lingering line. Clearing the vector does not give pBuffer back to the pool; Reset does that
// first.
struct TLingerData
{
    IStorageInterface::EStorageDataType eDataType;
    std::string sStartOfLine;
    TStorageBuffer* pBuffer; // from the storage's pool, owned here
    uint32_t uiLength; // with the terminating zero
    std::string sEndOfLine;
};

struct TLingerBatch
{
    uint32_t uiFirstTime = 0;
    // Sum of the lines' uiLength; the start and end texts are not counted.
    uint32_t uiBytes = 0;
    uint32_t uiTimeLimit = 0;
    uint32_t uiByteLimit = 0;
    uint32_t uiLineLimit = 0;
    IStorageInterface::EStorageType eType = IStorageInterface::eStatus;
    std::vector<TLingerData> lines;
};

} // namespace

// The state of one link that is up.
// The warning is meant for headers: in a batch of sources (zd_batches)
// this file's own types count as a header's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
class CManagementServerConnection::CConnectionInfo final : public Timers::ITimers
{
public:
    CConnectionInfo(TLinkHandle linkIn, IConfiguredLinks& linksIn, const TApplicationInfo& applicationIn,
        Timers::CTimers& timersIn)
        : link(linkIn)
        , links(linksIn)
        , application(applicationIn)
        , timers(timersIn)
    {
        for (int32_t eType = 0; eType < IStorageInterface::kStorageTypeCount; ++eType) {
            TLingerBatch& batch = batches[static_cast<size_t>(eType)];
            batch.eType = static_cast<IStorageInterface::EStorageType>(eType);
            const bool bStatus
                = eType == IStorageInterface::eStatus || eType == IStorageInterface::eFunStatus;
            batch.uiTimeLimit = bStatus ? 1000 : 2000;
            batch.uiByteLimit = bStatus ? 1024 : 4096;
            batch.uiLineLimit = bStatus ? 10 : 20;
        }
    }
    // Gives the buffers back and stops the timers, whose keys point into this object. The
    // lingering lines are not sent.
    ~CConnectionInfo()
    {
        for (TLingerBatch& batch : batches) {
            Reset(batch);
        }
    }
    // A copy would release the same buffers a second time, and its batches would have other
    // addresses than the timer keys.
    CConnectionInfo(const CConnectionInfo&) = delete;
    CConnectionInfo& operator=(const CConnectionInfo&) = delete;

    void OnTimer(uintptr_t uiKey) override
    {
        for (TLingerBatch& batch : batches) {
            if (Key(batch) == uiKey) {
                Store(batch.eType, IStorageInterface::eText, {}, nullptr, 0, {});
                return;
            }
        }
    }

    // One line (or, without a buffer, only the batch's due test).
    bool Store(IStorageInterface::EStorageType eType, IStorageInterface::EStorageDataType eDataType,
        const std::string& sStartOfLine, const TStorageBuffer* pBuffer, uint32_t uiLength,
        const std::string& sEndOfLine)
    {
        TLingerBatch& batch = batches[static_cast<size_t>(eType)];
        message.Clear();
        const uint32_t uiNow = Platform::GetTickCount();
        // A timer call passes no buffer and counts as zero bytes, so it sends only what already
        // lingers.
        if (!IsDue(batch, uiNow, pBuffer != nullptr ? uiLength : 0)) {
            if (pBuffer != nullptr) {
                // The caller's buffer need not outlive the call, so the batch keeps a copy of its
                // own.
                batch.lines.push_back({eDataType, sStartOfLine,
                    Storage::CStorage::GetInstance().CopyBuffer(*pBuffer), uiLength, sEndOfLine});
                batch.uiBytes += uiLength;
                timers.SetTimer(*this, Key(batch), batch.uiTimeLimit + kTimerSlackMs, true);
            }
            return true;
        }
        uint32_t uiElements = 0;
        for (const TLingerData& line : batch.lines) {
            AddElement(uiElements++, line.eDataType, line.sStartOfLine, line.pBuffer->GetData(),
                line.uiLength, line.sEndOfLine);
        }
        // Must follow the loop above, which still reads the buffers released here. The batch is
        // empty from now on whatever the send returns, so a refused message is not tried again.
        Reset(batch);
        batch.uiFirstTime = uiNow;
        message.storageInformation.SetPresent(true);
        message.storageInformation.eStorageType.Set(eType);
        // The line that made the batch due goes last in the same message and never enters the
        // batch.
        if (pBuffer != nullptr) {
            AddElement(uiElements++, eDataType, sStartOfLine, pBuffer->GetData(), uiLength, sEndOfLine);
        }
        // Tells the server of messages dropped before this one. The count belongs to the link, so
        // a status message can report a lost trace message.
        if (bFlowControl) {
            message.flowControlInfo.SetPresent(true);
            message.flowControlInfo.uiLostMessages.Set(static_cast<uint32_t>(iLostMessages));
        }
        message.sourceInformation.SetPresent(true);
        message.sourceInformation.sComputerName.Set(application.sComputerName);
        message.sourceInformation.sInstance.Set(application.sInstanceText);
        message.sourceInformation.sApplicationName.Set(application.sName);
        if (uiElements == 0) {
            return true;
        }
        message.Encode();
        eLastSendResult = links.Send(link, message.GetEncodedData(), message.GetEncodedLength());
        switch (eLastSendResult) {
        case ESendResult::eSent:
            bFlowControl = false;
            iLostMessages = 0;
            return true;
        // The message is gone, yet the caller gets true. Two refusals in a row count 1, then 2;
        // the next message carries 2, and once it is sent the count starts afresh.
        case ESendResult::eFlowControlMaxQueuedMessagesReached:
            iLostMessages = bFlowControl ? iLostMessages + 1 : 1;
            bFlowControl = true;
            return true;
        // The lines are lost here too, but the loss count stays as it was and the caller gets
        // false.
        case ESendResult::eFailed:
            break;
        }
        return false;
    }

private:
    static uintptr_t Key(const TLingerBatch& batch) { return reinterpret_cast<uintptr_t>(&batch); }

    static bool IsDue(TLingerBatch& batch, uint32_t uiNow, uint32_t uiLength)
    {
        // The first line starts the batch's age and always lingers, even when it alone exceeds the
        // byte limit.
        if (batch.lines.empty()) {
            batch.uiFirstTime = uiNow;
            return false;
        }
        // The new line counts towards bytes and lines: with nine status lines lingering, the tenth
        // sends. The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
        // 0x100 is 512 ms.
        return uiNow - batch.uiFirstTime >= batch.uiTimeLimit || batch.uiBytes + uiLength >= batch.uiByteLimit
            || batch.lines.size() + 1 >= batch.uiLineLimit;
    }

    void Reset(TLingerBatch& batch)
    {
        for (TLingerData& line : batch.lines) {
            Storage::CStorage::GetInstance().ReleaseBuffer(line.pBuffer);
        }
        batch.lines.clear();
        batch.uiBytes = 0;
        timers.KillTimer(Key(batch));
    }

    // Store releases the lingering buffers before it encodes, so the message must not depend on
    // pData after this returns.
    void AddElement(uint32_t uiIndex, IStorageInterface::EStorageDataType eDataType,
        const std::string& sStart, const char* pData, uint32_t uiLength, const std::string& sEnd)
    {
        CManagementServerConnectionMessage::CStorageData& element = message.storageData.GetElement(uiIndex);
        element.eStorageDataType.Set(eDataType);
        element.cData.SetData(reinterpret_cast<const uint8_t*>(pData), uiLength, true);
        element.sStartOfLine.Set(sStart);
        element.sFilterOwner.Set(std::string());
        element.sEndOfLine.Set(sEnd);
    }

    bool bFlowControl = false;
    int32_t iLostMessages = 0;
    const TLinkHandle link;
    std::array<TLingerBatch, IStorageInterface::kStorageTypeCount> batches;
    CManagementServerConnectionMessage message;
    ESendResult eLastSendResult = ESendResult::eSent;
    IConfiguredLinks& links;
    const TApplicationInfo& application;
    Timers::CTimers& timers;
};
#pragma GCC diagnostic pop

CManagementServerConnection::CManagementServerConnection(
    IConfiguredLinks& linksIn, const TApplicationInfo& applicationIn, Timers::CTimers& timersIn)
    : links(linksIn)
    , application(applicationIn)
    , timers(timersIn)
{
}

// Defined here because destroying the map needs the complete CConnectionInfo.
CManagementServerConnection::~CManagementServerConnection() = default;

void CManagementServerConnection::Init()
{
    bInitialised = true;
}

void CManagementServerConnection::RegisterLink(const std::string& sConnectionName)
{
    // A name given before Init is not remembered, so Init has to come first.
    if (bInitialised) {
        links.Register(sConnectionName, *this);
    }
}

// True means the line was taken, not that it arrived: it may linger or be dropped later by a full
// queue. False also comes back when the send it triggered failed.
bool CManagementServerConnection::Write(const std::string& sConnectionName,
    Storage::IStorageInterface::EStorageType eType, Storage::IStorageInterface::EStorageDataType eDataType,
    const std::string& sStartOfLine, const Storage::TStorageBuffer& buffer, uint32_t uiLength,
    const std::string& sEndOfLine)
{
    // The type becomes an array index and uiLength bytes are read from the buffer, so both are
    // checked before use.
    if (!bInitialised || eType < 0 || eType >= IStorageInterface::kStorageTypeCount
        || uiLength > buffer.GetSize()) {
        return false;
    }
    Synchronization::CFrameworkLock lock;
    const auto it = connections.find(sConnectionName);
    if (it == connections.end()) {
        return false;
    }
    return it->second->Store(eType, eDataType, sStartOfLine, &buffer, uiLength, sEndOfLine);
}

void CManagementServerConnection::Exit()
{
    Synchronization::CFrameworkLock lock;
    // Drops lingering lines unsent; writes then fail until a link comes up again.
    connections.clear();
}

void CManagementServerConnection::OnLinkUp(
    TLinkHandle link, const std::string& sConnectionName, const std::string& sAddress, uint32_t uiPort)
{
    TLinkPeer peer;
    // A refused link gets no entry, so writes to its name fail unless an earlier link still holds
    // it.
    if (!links.GetLinkPeer(link, peer) || !peer.bTls || !peer.bPeerVerified) {
        LogTrace::CLogTrace::GetInstance().Log(
            "Remote storage: link %s to %s:%u not used: it is not a verified TLS link",
            sConnectionName.c_str(), sAddress.c_str(), uiPort);
        return;
    }
    // A second link of the same name replaces the first, whose lingering lines and loss count go
    // with it.
    connections[sConnectionName] = std::make_unique<CConnectionInfo>(link, links, application, timers);
}

void CManagementServerConnection::OnLinkDown(TLinkHandle, const std::string& sConnectionName)
{
    connections.erase(sConnectionName);
}

} // namespace Zeq::Ng::Connections
