/*
 * Starts and stops the kernel's services, posts notifications to the main window and listeners,
 * and feeds reports from the engine and transport into the connection machine. Init hands this
 * kernel to the services as callback target, and the seven shut-down steps take them down again in
 * a fixed order. Callbacks arrive with the kernel as a plain pointer, and those that touch the
 * machine or a call do so under the framework lock. The window handle and message numbers are
 * atomics, so notifications can read them without that lock.
 */
#include "client/kernel/Kernel.h"

#include <algorithm>
#include <filesystem>

#include "client/calls/p2p/P2PReference.h"
#include "client/calls/p2p/P2PTypes.h"
#include "client/kernel/AccountStore.h"
#include "client/kernel/ApplicationVersion.h"
#include "client/kernel/LiveUpdateNotices.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

using Synchronization::CFrameworkLock;

namespace {

// pUser must have been made from a CKernel pointer, not from one of its base classes: a cast from
// void* does not adjust the address.
CKernel& KernelOf(void* pUser)
{
    return *static_cast<CKernel*>(pUser);
}

} // namespace

CKernel& GetKernel()
{
    // Built on the first call, even when several threads make it at once, and destroyed at program
    // exit.
    static CKernel kernel(MakeKernelServices());
    return kernel;
}

// m_pServices is declared first and so is set first; m_connection refers to an object obtained
// from it and must not be used after it is gone.
CKernel::CKernel(std::unique_ptr<IKernelServices> pServices)
    : m_pServices(std::move(pServices))
    , m_mostUsedStore(Synchronization::CSynchronization::GetMutex())
    , m_connection(m_pServices->Connection())
{
    for (size_t i = 0; i < m_sounds.size(); ++i)
        m_sounds[i].LoadFromResource(kBuiltInSoundIds[i]);
}

const CWaveSound* CKernel::GetSound(uint32_t uiMember) const
{
    // The lower bound matters: member 0 would wrap to a huge index. Member 1 is m_sounds[0].
    return uiMember >= 1 && uiMember <= m_sounds.size() ? &m_sounds[uiMember - 1] : nullptr;
}

CKernel::~CKernel()
{
    // Withdraws the port only when it is still this kernel, so another kernel registered since
    // then keeps its place.
    if (Session::Outbound::ConnectionServer::GetKernelPort() == this)
        Session::Outbound::ConnectionServer::SetKernelPort(nullptr);
}

bool CKernel::Init(void* pMainDlg, Platform::HWND hWnd, Platform::UINT uiKernelMsg, Platform::UINT uiCallMsg,
    Platform::UINT uiChatMsg, Platform::UINT /*uiClick2CallMsg*/, int32_t* piStage, int32_t* piCode)
{
    *piStage = eStageNone;
    *piCode = -1;
    m_pMainDlg = pMainDlg;
    // Stored before the engine and resolver start, so a callback that comes at once already finds
    // the window and message numbers.
    m_hWnd.store(hWnd);
    m_uiKernelMsg.store(uiKernelMsg);
    m_uiCallMsg.store(uiCallMsg);
    m_uiChatMsg.store(uiChatMsg);
    m_iConnectionServerIndex = -1;

    m_pServices->InitWebRequests();
    const std::string sDomain = m_pServices->GetProductDomain();
    if (!m_pServices->StartEngine(sDomain, *this)) {
        *piStage = eStageEngine;
        return false;
    }
    uint32_t uiError = 0;
    if (!m_pServices->StartResolver(sDomain, *this, uiError)) {
        *piStage = eStageResolver;
        *piCode = static_cast<int32_t>(uiError);
        return false;
    }
    m_pServices->StartTimerQueue(*this);
    Session::Outbound::ConnectionServer::SetKernelPort(this);
    // Set before the key container is tried, so the shut-down steps still do their work when Init
    // fails at that last stage.
    m_bInitialized.store(true);
    m_uiHeartbeatInterval.store(kInitialHeartbeatMs);

    std::string sProductName = m_pServices->GetProductName();
    if (sProductName.empty())
        sProductName = kFallbackProductName;

    // A first failure sets the container aside and tries once more; a second one ends Init with
    // eStageKeyContainer. When the second try succeeds, the stage and code of the first remain, so
    // callers may read them only after a false result.
    for (int iAttempt = 0; iAttempt < 2; ++iAttempt) {
        if (m_pServices->AcquireKeyContainer(m_cryptoSession, kKeyContainerName, uiError)) {
            m_pServices->SetWebConfigListener(this);
            m_pServices->StartTimerService();
            const CApplicationVersion& version = CApplicationVersion::GetInstance();
            // A transport that does not start is only traced: Init still succeeds, and the kernel
            // runs without VTP.
            if (!m_pServices->InitTransport(
                    version.iMajor, version.iMinor, version.iBuild, sProductName, *this, GetSettingsZeriDarevo()))
                CZeqBase::GetInstance().Trace("Kernel: the transport did not start; VTP stays unavailable");
            return true;
        }
        *piStage = eStageKeyContainer;
        *piCode = static_cast<int32_t>(uiError);
        if (iAttempt == 0)
            m_pServices->SetAsideKeyContainer(kKeyContainerName);
    }
    return false;
}

bool CKernel::BeginShutdownStep() const
{
    {
        // Released again before the step works, so a service that waits for its threads to stop
        // does not block a callback that needs this lock.
        CFrameworkLock lock;
    }
    return m_bInitialized.load();
}

void CKernel::ShutdownStep1()
{
    if (!BeginShutdownStep())
        return;
    m_pServices->CancelAndShutdownTransport();
    m_pServices->StopTimerService();
    m_pServices->StopWebConfig();
}

void CKernel::ShutdownStep2()
{
    if (!BeginShutdownStep())
        return;
    m_pServices->StopResolver();
    // From here on HasWindow is false, so every NotifyUI variant returns false and builds no
    // payload.
    m_hWnd.store(Platform::kNoWindow);
    m_uiKernelMsg.store(0);
    m_uiCallMsg.store(0);
}

void CKernel::ShutdownStep3(int32_t iReasonCode, const std::string& sReasonText)
{
    if (!BeginShutdownStep())
        return;
    // Only a log-on has something to log off; a LOGOFF would end a connect in progress.
    CFrameworkLock lock;
    // The lock is held from this test through the event, so the state cannot change in between.
    // PostEventWithData takes it again, which needs a lock that its own thread may re-enter.
    if (!IsLoggedOn())
        return;
    // A local is enough, because the event is handled completely before PostEventWithData returns.
    const TLogoffReason reason {iReasonCode, sReasonText};
    PostEventWithData(evLOGOFF, &reason);
}

void CKernel::ShutdownStep4()
{
    if (!BeginShutdownStep())
        return;
    CFrameworkLock lock;
    // The kernel's timers are handled under the framework lock, so no timer can be started by
    // another lock holder while they are killed.
    m_pServices->KillAllTimers();
}

void CKernel::ShutdownStep5()
{
    if (!BeginShutdownStep())
        return;
    m_pServices->StopEngine();
}

void CKernel::ShutdownStep6()
{
    if (!BeginShutdownStep())
        return;
    m_pServices->StopTimerQueue();
}

void CKernel::ShutdownStep7()
{
    if (!BeginShutdownStep())
        return;
    m_pServices->StopWebRequests(kWebRequestStopWaitMs);
    if (Session::Outbound::ConnectionServer::GetKernelPort() == this)
        Session::Outbound::ConnectionServer::SetKernelPort(nullptr);
    // Cleared last: until then the steps count as having work, and afterwards a repeated step
    // returns at once.
    m_bInitialized.store(false);
}

bool CKernel::HasWindow() const
{
    const Platform::HWND hWnd = m_hWnd.load();
    // The handle is read once, so both tests look at the same window even when step 2 clears it
    // meanwhile.
    return hWnd != Platform::kNoWindow && Platform::IsWindow(hWnd);
}

bool CKernel::Post(uint32_t uiCode, Platform::LPARAM lParam, Platform::TPayloadPtr pPayload)
{
    // The window layer frees the payload when the window went meanwhile.
    return Platform::SendNotifyMessage(m_hWnd.load(), m_uiKernelMsg.load(), uiCode, lParam, std::move(pPayload));
}

bool CKernel::NotifyUI(uint32_t uiCode)
{
    return HasWindow() && Post(uiCode, 0, nullptr);
}

bool CKernel::NotifyUIWithValue(uint32_t uiCode, Platform::LPARAM value, Platform::TPayloadPtr pRecord)
{
    return NotifyUIRaw(uiCode, value, std::move(pRecord));
}

bool CKernel::NotifyUIRaw(uint32_t uiCode, Platform::LPARAM lParam, Platform::TPayloadPtr pRecord)
{
    return HasWindow() && Post(uiCode, lParam, std::move(pRecord));
}

bool CKernel::NotifyUIWithMessage(uint32_t uiCode, const CVoipSignalingMessageV2* pMessage)
{
    // Tested before the copy, so nothing is allocated for a window that is gone.
    if (!HasWindow())
        return false;
    if (pMessage == nullptr)
        return Post(uiCode, 0, nullptr);
    auto pPayload = std::make_unique<TKernelMessagePayload>();
    pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
    // The window handles the message later, when the caller's may no longer exist, so the payload
    // carries its own copy.
    pPayload->pMessage->CopyFrom(*pMessage);
    return Post(uiCode, 0, std::move(pPayload));
}

bool CKernel::NotifyUIWithText(uint32_t uiCode, const std::string& sText)
{
    if (!HasWindow())
        return false;
    auto pPayload = std::make_unique<TKernelTextPayload>();
    pPayload->sText = sText;
    return Post(uiCode, 0, std::move(pPayload));
}

bool CKernel::NotifyUIWithTextAndValue(uint32_t uiCode, const std::string& sText, int32_t iValue)
{
    if (!HasWindow())
        return false;
    auto pPayload = std::make_unique<TKernelTextAndValuePayload>();
    pPayload->sText = sText;
    pPayload->iValue = iValue;
    return Post(uiCode, 0, std::move(pPayload));
}

bool CKernel::NotifyUIWithInt(uint32_t uiCode, int32_t iValue)
{
    if (!HasWindow())
        return false;
    auto pPayload = std::make_unique<TKernelIntPayload>();
    pPayload->iValue = iValue;
    return Post(uiCode, 0, std::move(pPayload));
}

void CKernel::RegisterStateListener(bool bAdd, Platform::HWND hWnd, Platform::UINT uiMsg)
{
    CFrameworkLock lock;
    if (bAdd) {
        m_listeners.push_back({hWnd, uiMsg});
        return;
    }
    // Matches by window only: uiMsg plays no part in a removal, and an unknown window changes
    // nothing.
    auto it = std::find_if(
        m_listeners.begin(), m_listeners.end(), [hWnd](const TStateListener& l) { return l.hWnd == hWnd; });
    if (it != m_listeners.end())
        m_listeners.erase(it);
}

void CKernel::NotifyStateListeners(int32_t iNewState)
{
    // Held for the whole loop, so no registration or removal on another thread can invalidate the
    // iteration.
    CFrameworkLock lock;
    for (const TStateListener& listener : m_listeners) {
        if (Platform::IsWindow(listener.hWnd))
            Platform::SendNotifyMessage(listener.hWnd, listener.uiMsg, static_cast<Platform::WPARAM>(iNewState), 0);
    }
}

void CKernel::GetCodecPreferences(TCodecPreferences& record) const
{
    // mu-law first; mode 1 prefers IMA ADPCM and G.726-16 over raw PCM.
    static constexpr uint32_t kModeOne[4] = {4, 10, 3, 9};
    static constexpr uint32_t kOther[4] = {4, 9, 10, 3};
    // Any mode but 1, the initial 0 included, gives the order 4, 9, 10, 3; mode 1 gives 4, 10, 3,
    // 9. uiUnchanged is not written and keeps the caller's value.
    const uint32_t* pOrder = m_iCodecMode.load() == 1 ? kModeOne : kOther;
    std::copy(pOrder, pOrder + 4, record.auiCodecs);
    record.uiOne = 1;
    record.abFlags[0] = 1;
    record.abFlags[1] = 1;
    record.abFlags[2] = 1;
    record.abFlags[3] = 0;
}

std::string CKernel::GetLoggedOnUserName() const
{
    CFrameworkLock lock;
    // One lock covers both the state and the name, so a log-off on another thread cannot fall
    // between them.
    return IsLoggedOn() ? GetAccountStore().GetUserName() : std::string();
}

bool CKernel::GetWelcomeMessageFile(std::string& sPath) const
{
    CFrameworkLock lock;
    if (!IsLoggedOn())
        return false;
    const std::string sUserName = GetAccountStore().GetUserName();
    std::string sFolder, sError;
    // The user name becomes part of a file name: one plain name only.
    if (!Platform::IsPlainName(sUserName) || !Platform::GetFolder(Platform::EFolder::Data, sFolder, sError))
        return false;
    sPath = sFolder + "/Welcome_" + sUserName + ".wav";
    std::error_code error;
    // The error_code overload does not throw: a folder that cannot be read counts as a missing
    // file, with sPath already set.
    return std::filesystem::is_regular_file(sPath, error);
}

void CKernel::VtpUp(int iMeasuredProxyDelayMs)
{
    CZeqBase::GetInstance().Trace("* iMeasuredProxyDelayMs = %d", iMeasuredProxyDelayMs);
    {
        CFrameworkLock lock;
        // Set before the event, so its handling already sees the transport as up. The notice after
        // the block goes out without this function's lock.
        m_bVtpUp = true;
        HandleEvent(evVTP_UP, nullptr, nullptr);
    }
    GetLiveUpdateNotices().OnTransportUp();
}

void CKernel::VtpDown()
{
    CFrameworkLock lock;
    m_bVtpUp = false;
    HandleEvent(evVTP_DOWN, nullptr, nullptr);
}

void CKernel::VtpDown(const std::string& sReason)
{
    CZeqBase::GetInstance().Trace("* csReason = %s", sReason.c_str());
    PostEvent(evVTP_DOWN);
    GetLiveUpdateNotices().OnTransportDown(sReason);
}

void CKernel::ProxyWantsToStop()
{
    PostEvent(evVTP_PROXY_WANTS_TO_STOP);
}

void CKernel::PreferredWan(int iPreferredWanToUse)
{
    CZeqBase::GetInstance().Trace("* iPreferredWanToUse = %d", iPreferredWanToUse);
    m_iPreferredWan.store(iPreferredWanToUse);
}

// Sorts engine reports by record type. The server's link has session id 64, just above the call
// ids 0 to 63. For a connection record, OK means success and anything but CLOSED means failure,
// whatever the session; CLOSED counts only for id 64, where method 1 (TCP) gives evHTTPS_CLOSED
// and any other method evUDP_STOPPED.
void CKernel::OnCallEvent(void* pUser, const P2PRecord& record)
{
    constexpr int32_t kServerLink = 64;
    CKernel& kernel = KernelOf(pUser);
    CFrameworkLock lock;
    if (record.uiType == RT_CONNECTION) {
        if (record.uiMessage == OK)
            kernel.HandleEvent(evHTTPS_OK, nullptr, nullptr);
        else if (record.uiMessage != CLOSED)
            kernel.HandleEvent(evHTTPS_FAIL, nullptr, nullptr);
        else if (record.connection.iSessionId == kServerLink)
            kernel.HandleEvent(record.connection.uiMethod == kMethodTcp ? evHTTPS_CLOSED : evUDP_STOPPED, nullptr,
                nullptr);
    } else if (record.uiType == RT_SAR && record.uiMessage == CLOSED) {
        // On the server's link only close reasons 0 and 1 become a time-out; a reason of 2 or more
        // is ignored. Any other id goes to the reference that owns it, if there is one.
        if (record.sar.iSessionId == kServerLink) {
            if (record.sar.uiCloseReason <= 1)
                kernel.HandleEvent(evSERVER_TIMEOUT, nullptr, nullptr);
        } else if (CP2PReference* pOwner = kernel.m_pServices->GetReference(record.sar.iSessionId)) {
            pOwner->OnLinkClosed(record.sar.uiCloseReason);
        }
    }
}

void CKernel::OnUserNotification(void* pUser, uint32_t uiKind, int32_t iCallId, const uint8_t* pData,
    uint32_t uiLength, bool, uint32_t uiCodec, uint16_t uiSequence, uint32_t uiServerFlag)
{
    // Passes the record on without taking the framework lock here; the unnamed bool is dropped.
    KernelOf(pUser).OnEngineRecord(uiKind, iCallId, pData, uiLength, uiCodec, uiSequence, uiServerFlag);
}

void CKernel::OnCallData(void* pUser, uint32_t uiMessage, int32_t iCallId, const MediaInfo& media)
{
    CKernel& kernel = KernelOf(pUser);
    CFrameworkLock lock;
    CP2PReference* pOwner = kernel.m_pServices->GetReference(iCallId);
    // Set-up data reaches calls and sessions only. An id without an owner, or with one of another
    // kind, is ignored.
    if (pOwner != nullptr
        && (pOwner->GetKind() == CP2PReference::kindCall || pOwner->GetKind() == CP2PReference::kindSession))
        pOwner->OnSetupData(uiMessage, media);
}

void CKernel::OnNetworkState(void* pUser, uint32_t uiMessage, const char*, uint32_t)
{
    // NAT results of the engine: OK, OK_SWITCH_SOCKET and ERROR.
    static constexpr int32_t kEvents[] = {evNAT_OK, evNAT_SWITCH, -1, evNAT_FAIL};
    // The result is the index: 0 gives evNAT_OK, 1 evNAT_SWITCH and 3 evNAT_FAIL, while 2 and
    // anything from 4 up post nothing. -1 can mark the gap because events start at 0.
    if (uiMessage < std::size(kEvents) && kEvents[uiMessage] != -1)
        KernelOf(pUser).PostEvent(kEvents[uiMessage]);
}

} // namespace Zeq::Ng
