/*
 * Runs one file transfer as a state machine: the owner's calls, the accept timer and the session's
 * messages become events for Raise, which picks the step by the current state. The sender reads
 * and sends one block per acknowledgement; the receiver appends blocks to a temporary file and
 * puts it at the target path once the offered size is reached. Transfer id and direction flag tell
 * this transfer's messages from others on the same session. A transfer that ends goes through
 * Finish, which drops the listeners and tells the owner. The framework lock must be held whenever
 * Raise runs.
 */
#include "client/calls/P2PFileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "client/calls/P2PSession.h"
#include "framework/core/FrameworkLock.h"
#include "platform/Folders.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;

constexpr uint32_t kTypeOffer = 319;
constexpr uint32_t kTypeAnswer = 320;
constexpr uint32_t kTypeCancel = 321;
constexpr uint32_t kTypeBlock = 322;
constexpr uint32_t kTypeBlockAck = 323;
// An answer with another result code, or with none, counts as a refusal.
constexpr uint16_t kResultAccepted = 1;

// Numbers the transfers this process sends. A receiver takes its id from the offer, so ids of the
// two directions can coincide; the direction flag keeps those apart.
int32_t g_iLastTransferId = 0; // under the framework lock

// The last component of a name from outside; empty when it names no file.
std::string LastComponent(const std::string& sName)
{
    // Both separators count on every platform: "a/b.txt" and "a\b.txt" both give "b.txt", while
    // "dir/" gives an empty name.
    const size_t uiSlash = sName.find_last_of("/\\");
    std::string sLast = uiSlash == std::string::npos ? sName : sName.substr(uiSlash + 1);
    if (sLast == "." || sLast == "..")
        sLast.clear();
    return sLast;
}

// A write may take fewer bytes than asked, so the rest is offered again. A result of zero counts
// as failure, which keeps the loop from spinning; a length of zero succeeds without a write.
bool WriteAll(int fd, const uint8_t* pData, size_t uiLength)
{
    while (uiLength > 0) {
        const ssize_t iWritten = write(fd, pData, uiLength);
        if (iWritten < 0 && errno == EINTR)
            continue;
        if (iWritten <= 0)
            return false;
        pData += iWritten;
        uiLength -= static_cast<size_t>(iWritten);
    }
    return true;
}

// A copy beside the target, then renamed over it: the target is never half written.
bool CopyOver(const std::string& sFrom, const std::string& sTo)
{
    // O_NOFOLLOW makes the open fail when the last component of the source is a symbolic link.
    const int from = open(sFrom.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (from < 0)
        return false;
    // The part file lies in the target's folder so that the rename stays within one file system.
    std::string sPart = sTo + ".partXXXXXX";
    const int to = mkostemp(sPart.data(), O_CLOEXEC);
    bool bOk = to >= 0;
    uint8_t buffer[65536];
    while (bOk) {
        const ssize_t iRead = read(from, buffer, sizeof buffer);
        if (iRead < 0 && errno == EINTR)
            continue;
        if (iRead <= 0) {
            // Zero is the end of the file and a success; a negative result is a read error.
            bOk = iRead == 0;
            break;
        }
        bOk = WriteAll(to, buffer, static_cast<size_t>(iRead));
    }
    close(from);
    if (to >= 0) {
        // The data is flushed before the rename, so the target's name does not come to stand for
        // data not yet written out.
        bOk = bOk && fsync(to) == 0;
        // close stands on the left so that it runs even after an earlier step failed.
        bOk = close(to) == 0 && bOk;
        bOk = bOk && rename(sPart.c_str(), sTo.c_str()) == 0;
        if (!bOk)
            unlink(sPart.c_str());
    }
    return bOk;
}

} // namespace

CP2PFileTransfer::CP2PFileTransfer(TNotify notify, void* pOwner, TSessionLookup lookup, TimersV2::Timers& timers)
    : m_notify(notify)
    , m_pOwner(pOwner)
    , m_lookup(std::move(lookup))
    , m_timers(timers)
{
}

// Ends silently: the peer gets no message and the owner no notification. Timer and listeners must
// go because both hold a pointer to this object, and the temporary file of an unfinished receive
// is deleted here.
CP2PFileTransfer::~CP2PFileTransfer()
{
    CFrameworkLock lock;
    KillAcceptTimer();
    RemoveListeners();
    CloseFile();
    if (!m_sTemporaryPath.empty())
        unlink(m_sTemporaryPath.c_str());
}

// Needs a new transfer: the id, the call and the path are set before Raise looks at the state.
void CP2PFileTransfer::StartSend(int32_t iCallId, const std::string& sPath)
{
    CFrameworkLock lock;
    m_bSender = true;
    m_iTransferId = ++g_iLastTransferId;
    m_iCallId = iCallId;
    m_sPath = sPath;
    Raise(evtStartSend);
}

void CP2PFileTransfer::OnOffer(int32_t iCallId, const CVoipSignalingMessageV2& offer)
{
    CFrameworkLock lock;
    m_iCallId = iCallId;
    // Borrowed for the length of Raise only; TakeOffer reads it from here and copies what it
    // needs.
    m_pCurrent = &offer;
    Raise(evtOffer);
    m_pCurrent = nullptr;
}

void CP2PFileTransfer::Accept(const std::string& sTargetPath)
{
    CFrameworkLock lock;
    // The path is first used in MoveToTarget, after the last block; until then the data goes to
    // the temporary file.
    m_sPath = sTargetPath;
    Raise(evtAcceptOffer);
}

void CP2PFileTransfer::Reject()
{
    CFrameworkLock lock;
    Raise(evtRejectOffer);
}

void CP2PFileTransfer::Cancel()
{
    CFrameworkLock lock;
    Raise(evtCancel);
}

void CP2PFileTransfer::OnTimer(TimersV2::TimerHandle handle, uintptr_t)
{
    // Drops a call for a timer that was killed meanwhile. Zeroing the handle before Raise keeps
    // KillAcceptTimer from killing a timer that has already fired.
    if (handle != m_hAcceptTimer)
        return;
    m_hAcceptTimer = 0;
    Raise(evtAcceptTimeout);
}

// An event the current state does not list is dropped, so late or repeated messages do nothing: a
// second acceptance while sending starts no second block, and after stFinished no event has an
// effect.
void CP2PFileTransfer::Raise(uint32_t uiEvent)
{
    switch (m_uiState) {
    case stIdle:
        // BeginSend is tried once; when it fails, the next branch closes the file it may have
        // opened.
        if (uiEvent == evtStartSend && BeginSend()) {
            m_uiState = stOffered;
            m_timers.SetTimer(kAcceptTimeoutMs, *this, 0, m_hAcceptTimer);
        } else if (uiEvent == evtStartSend) {
            CloseFile();
            Finish(ntfFailed);
        } else if (uiEvent == evtOffer) {
            if (TakeOffer()) {
                m_uiState = stOfferReceived;
                // Lives on the stack, so the owner must copy what it wants to keep beyond the
                // callback.
                const TOffer offer {m_sFileName, m_uiSize};
                m_notify(m_pOwner, ntfOffer, &offer);
            } else {
                SendRefusal();
                Finish(ntfFailed);
            }
        }
        break;
    case stOffered:
        if (uiEvent == evtAccepted) {
            KillAcceptTimer();
            m_uiState = stSending;
            SendNextBlock();
        } else if (uiEvent == evtCancel || uiEvent == evtAcceptTimeout || uiEvent == evtRefused
            || uiEvent == evtSessionGone) {
            // The peer is told only when the end starts on this side; after a refusal or a lost
            // session there is nothing to tell.
            if (uiEvent == evtCancel || uiEvent == evtAcceptTimeout)
                Send(kTypeCancel);
            KillAcceptTimer();
            CloseFile();
            Finish(ntfFailed);
        }
        break;
    case stOfferReceived:
        if (uiEvent == evtRejectOffer) {
            SendRefusal();
            Finish(ntfFailed);
        } else if (uiEvent == evtAcceptOffer) {
            // The file is created before the acceptance goes out, so a failure here can still be
            // answered with a refusal.
            if (CreateTemporaryFile()) {
                Send(kTypeAnswer, [](CVoipSignalingMessageV2& message) {
                    message.HasResultV1 = true;
                    message.ResultV1.uiResultCode = kResultAccepted;
                });
                m_uiState = stReceiving;
            } else {
                SendRefusal();
                Finish(ntfFailed);
            }
        } else if (uiEvent == evtPeerCancel || uiEvent == evtSessionGone) {
            Finish(ntfFailed);
        }
        break;
    case stSending:
    case stReceiving:
        // For a receiver this closes the temporary file but leaves it on disk until the destructor
        // deletes it.
        if (uiEvent == evtCancel || uiEvent == evtPeerCancel || uiEvent == evtSessionGone) {
            if (uiEvent == evtCancel)
                Send(kTypeCancel);
            CloseFile();
            Finish(ntfFailed);
        } else if (uiEvent == evtBlockAck && m_uiState == stSending) {
            // Checked on the acknowledgement, not after the sending. For 20000 bytes the count
            // goes 8192, 16384, 24576, so the third acknowledgement completes the transfer.
            if (m_uiTransferred >= m_uiSize) {
                CloseFile();
                Finish(ntfCompleted);
            } else {
                SendNextBlock();
                // SendNextBlock may have ended the transfer on a read error, and no progress may
                // follow the final notification.
                if (m_uiState == stSending)
                    m_notify(m_pOwner, ntfProgress, nullptr);
            }
        } else if (uiEvent == evtBlock && m_uiState == stReceiving) {
            ReceiveBlock();
        }
        break;
    default:
        break;
    }
}

bool CP2PFileTransfer::BeginSend()
{
    CP2PSession* pSession = Session();
    if (pSession == nullptr || !pSession->IsActive())
        return false;
    // Listening starts before the offer is sent, so the answer cannot be missed. A failure further
    // down leaves the listeners to Finish and the open file to the caller's CloseFile.
    AddListeners();
    m_fd = open(m_sPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // The size on the wire is 32 bits.
    if (m_fd < 0 || fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 0xFFFFFFFFLL)
        return false;
    m_uiSize = static_cast<uint32_t>(info.st_size);
    m_sFileName = LastComponent(m_sPath);
    return Send(kTypeOffer, [this](CVoipSignalingMessageV2& message) {
        message.HasFilenameV1 = true;
        message.FilenameV1.sText = m_sFileName;
        message.HasFileSizeV1 = true;
        // The field is signed: 3000000000 travels as -1294967296, and the cast in TakeOffer turns
        // it back.
        message.FileSizeV1.iValue = static_cast<int32_t>(m_uiSize);
    });
}

bool CP2PFileTransfer::TakeOffer()
{
    const CVoipSignalingMessageV2& offer = *m_pCurrent;
    // The id is taken before the checks so that a refusal of a bad offer still names the transfer
    // it refuses.
    if (offer.HasFileIdV2)
        m_iTransferId = offer.FileIdV2.iFileId;
    m_bSender = false;
    CP2PSession* pSession = Session();
    if (pSession == nullptr || !pSession->IsActive() || offer.Header.uiMessageType != kTypeOffer
        || !offer.HasFileIdV2 || !offer.HasFileSizeV1 || !offer.HasFilenameV1)
        return false;
    // Only the name counts: a path from the peer must not lead anywhere.
    m_sFileName = LastComponent(offer.FilenameV1.sText);
    if (m_sFileName.empty())
        return false;
    m_uiSize = static_cast<uint32_t>(offer.FileSizeV1.iValue);
    AddListeners();
    return true;
}

void CP2PFileTransfer::Finish(uint32_t uiCode)
{
    // State and listeners are settled before the owner hears of the end. The owner must not delete
    // the transfer from this callback, since OnOffer and OnSessionMessage still write m_pCurrent
    // afterwards.
    m_uiState = stFinished;
    RemoveListeners();
    m_notify(m_pOwner, uiCode, nullptr);
}

bool CP2PFileTransfer::Send(uint32_t uiType, const std::function<void(CVoipSignalingMessageV2&)>& fill)
{
    CP2PSession* pSession = Session();
    if (pSession == nullptr)
        return false;
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = uiType;
    message.HasFileIdV2 = true;
    // Marks the side that sends the message: true from the file's sender, false from its receiver.
    // OnSessionMessage drops what carries its own side's value.
    message.FileIdV2.bFlag = m_bSender;
    message.FileIdV2.iFileId = m_iTransferId;
    if (fill)
        fill(message);
    return pSession->SendMessage(message);
}

void CP2PFileTransfer::SendRefusal()
{
    Send(kTypeAnswer, [](CVoipSignalingMessageV2& message) {
        message.HasResultV1 = true;
        message.ResultV1.uiResultCode = kRefusalResult;
        message.HasEndCauseV1 = true;
        message.EndCauseV1.uiEndCause = kRefusalCause;
    });
}

// The count stops at UINT32_MAX instead of wrapping. Near the 32-bit limit a wrapped count would
// fall below the size again, and the sending would not end.
void CP2PFileTransfer::SendNextBlock()
{
    m_block.resize(kBlockBytes);
    ssize_t iRead = -1;
    do {
        iRead = read(m_fd, m_block.data(), kBlockBytes);
    } while (iRead < 0 && errno == EINTR);
    if (iRead < 0) {
        // A source that cannot be read is not sent as empty blocks.
        Send(kTypeCancel);
        CloseFile();
        Finish(ntfFailed);
        return;
    }
    // At the end of the file the read gives 0, so an empty file still sends one empty block, and
    // that block lets the receiver finish.
    m_block.resize(static_cast<size_t>(iRead));
    // Every block counts in full, so the last short one reaches the size.
    m_uiTransferred = m_uiTransferred > UINT32_MAX - kBlockBytes ? UINT32_MAX : m_uiTransferred + kBlockBytes;
    Send(kTypeBlock, [this](CVoipSignalingMessageV2& message) {
        message.HasBinaryDataV1 = true;
        message.BinaryDataV1.SetData(m_block.data(), static_cast<uint16_t>(m_block.size()));
    });
}

void CP2PFileTransfer::ReceiveBlock()
{
    // Acknowledged before it is checked and written; a block that then fails is followed by a
    // cancel message.
    Send(kTypeBlockAck);
    const CVoipSignalingMessageV2::IEBinaryDataV1& block = m_pCurrent->BinaryDataV1;
    // Added in 64 bits: in 32 bits, 4294967290 + 8192 would wrap to 8186 and pass the size check.
    const uint64_t uiTotal = uint64_t {m_uiTransferred} + block.GetLength();
    if (uiTotal > m_uiSize || !WriteAll(m_fd, block.GetData(), block.GetLength())) {
        // A write error or data beyond the offer ends it: nothing half written stays.
        Send(kTypeCancel);
        CloseFile();
        unlink(m_sTemporaryPath.c_str());
        // Cleared so that the destructor does not delete the path a second time.
        m_sTemporaryPath.clear();
        Finish(ntfFailed);
        return;
    }
    m_uiTransferred = static_cast<uint32_t>(uiTotal);
    // With an offered size of 0 the first, empty block already goes past this to the move.
    if (m_uiTransferred < m_uiSize) {
        m_notify(m_pOwner, ntfProgress, nullptr);
        return;
    }
    Finish(MoveToTarget() ? ntfCompleted : ntfFailed);
}

bool CP2PFileTransfer::CreateTemporaryFile()
{
    std::string sFolder;
    std::string sError;
    if (!Platform::GetFolder(Platform::EFolder::Runtime, sFolder, sError))
        return false;
    sFolder += "/transfers";
    if (!Platform::CreateFolders(sFolder, sError))
        return false;
    std::string sPath = sFolder + "/receive-XXXXXX";
    // mkostemp fills in the X's with a unique name and opens the file for its owner alone. The
    // path is stored only on success, so m_sTemporaryPath names a file that was really created.
    m_fd = mkostemp(sPath.data(), O_CLOEXEC);
    if (m_fd < 0)
        return false;
    m_sTemporaryPath = sPath;
    return true;
}

bool CP2PFileTransfer::MoveToTarget()
{
    bool bOk = fsync(m_fd) == 0;
    bOk = close(m_fd) == 0 && bOk;
    // Reset whatever close returned, or a later CloseFile could close a descriptor number that has
    // been given out again.
    m_fd = -1;
    // rename cannot cross file systems, and the runtime folder may lie on another one than the
    // target. Only that error leads to a copy; others fail the transfer.
    if (bOk && rename(m_sTemporaryPath.c_str(), m_sPath.c_str()) != 0)
        bOk = errno == EXDEV && CopyOver(m_sTemporaryPath, m_sPath);
    // After a rename nothing is left under this name; after a copy or a failure this removes the
    // temporary file.
    unlink(m_sTemporaryPath.c_str());
    m_sTemporaryPath.clear();
    return bOk;
}

void CP2PFileTransfer::CloseFile()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

void CP2PFileTransfer::KillAcceptTimer()
{
    if (m_hAcceptTimer != 0)
        m_timers.KillTimer(m_hAcceptTimer);
    m_hAcceptTimer = 0;
}

void CP2PFileTransfer::AddListeners()
{
    CP2PSession* pSession = Session();
    // The flag keeps a second call from registering the same pair twice.
    if (m_bListening || pSession == nullptr)
        return;
    pSession->AddStateListener(&OnSessionState, this);
    pSession->AddMessageListener(&OnSessionMessage, this);
    m_bListening = true;
}

void CP2PFileTransfer::RemoveListeners()
{
    // When the lookup no longer finds the session, there is nothing to unregister from and only
    // the flag is reset.
    CP2PSession* pSession = m_bListening ? Session() : nullptr;
    if (pSession != nullptr) {
        pSession->RemoveStateListener(&OnSessionState, this);
        pSession->RemoveMessageListener(&OnSessionMessage, this);
    }
    m_bListening = false;
}

void CP2PFileTransfer::OnSessionState(void* pObject, int32_t, uint32_t, uint32_t uiNew)
{
    // States from stConnected to stDirectTimedOut keep the transfer going; a change to one outside
    // that range ends it.
    if (uiNew < CP2PSession::stConnected || uiNew > CP2PSession::stDirectTimedOut)
        static_cast<CP2PFileTransfer*>(pObject)->Raise(evtSessionGone);
}

void CP2PFileTransfer::OnSessionMessage(void* pObject, int32_t, const CVoipSignalingMessageV2& message)
{
    auto& self = *static_cast<CP2PFileTransfer*>(pObject);
    // A transfer hears all messages of its session, so it keeps only those with its own id that
    // come from the opposite side.
    if (!message.HasFileIdV2 || message.FileIdV2.bFlag == self.m_bSender
        || message.FileIdV2.iFileId != self.m_iTransferId)
        return;
    self.m_pCurrent = &message;
    switch (message.Header.uiMessageType) {
    case kTypeAnswer:
        self.Raise(message.HasResultV1 && message.ResultV1.uiResultCode == kResultAccepted ? evtAccepted : evtRefused);
        break;
    case kTypeCancel:
        self.Raise(evtPeerCancel);
        break;
    case kTypeBlock:
        if (message.HasBinaryDataV1)
            self.Raise(evtBlock);
        break;
    case kTypeBlockAck:
        self.Raise(evtBlockAck);
        break;
    default:
        break;
    }
    self.m_pCurrent = nullptr;
}

} // namespace Zeq::Ng
