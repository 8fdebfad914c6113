/*
 * Runs a Skype contact import on a thread of its own and hands the records to a host window. Host
 * calls that reach the run, transport events and expired timers are turned into messages for one
 * window, so the run is worked on by that window's thread alone. The engine passes the run's
 * commands to the transport and copies its result into an atomic that other threads can read.
 * Start has to come first, since it creates the thread and window the other calls post to; Stop
 * ends both the run and the thread.
 */
#include "ui/import/SkypeContactsImporter.h"

#include <functional>
#include <future>

#include "framework/core/ZeqBase.h"
#include "platform/Event.h"
#include "platform/winmsg/MessageQueue.h"
#include "util/Registry.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// Messages of the importer's own window.
constexpr UINT kMsgCall = WM_APP + 1;
constexpr UINT kMsgAttach = WM_APP + 2;
constexpr UINT kMsgReply = WM_APP + 3;
constexpr UINT kMsgRefused = WM_APP + 4;
constexpr UINT kMsgDetached = WM_APP + 5;
constexpr UINT kMsgTimers = WM_APP + 6;

constexpr uint32_t kAttachTimer = 1;

// Work for the importer's thread; whoever waits for it is released when the
// payload ends, also when it is freed undelivered.
struct TCall : TPayload
{
    std::function<void()> work;
    std::shared_ptr<std::promise<void>> pDone;
    ~TCall() override
    {
        if (pDone)
            pDone->set_value();
    }
};

struct TReplyText : TPayload
{
    std::string sText;
};

TPayloadPtr MakeCall(std::function<void()> work, std::shared_ptr<std::promise<void>> pDone = nullptr)
{
    auto pCall = std::make_unique<TCall>();
    pCall->work = std::move(work);
    pCall->pDone = std::move(pDone);
    return pCall;
}

} // namespace

// Lives on the importer's thread: the window procedure, the run's host and
// the transport's sink.
class CSkypeContactsImporter::CEngine final : public IWindowProc,
                                              public SkypeImport::IRunHost,
                                              public ISkypeTransportSink
{
public:
    explicit CEngine(CSkypeContactsImporter& owner)
        : m_owner(owner)
        , m_run(*this)
    {
    }

    void WindowProc(HWND, UINT uiMsg, WPARAM wParam, LPARAM, TPayloadPtr& pPayload) override
    {
        switch (uiMsg) {
        case kMsgCall:
            // The casts hold because kMsgCall is posted with a payload from MakeCall and kMsgReply
            // with a TReplyText; a new sender has to keep to that pairing.
            static_cast<TCall&>(*pPayload).work();
            break;
        case kMsgAttach:
            m_run.OnAttach(uint32_t(wParam));
            break;
        case kMsgReply:
            m_run.OnReply(static_cast<TReplyText&>(*pPayload).sText);
            break;
        case kMsgRefused:
            m_run.OnRefusedReply();
            break;
        case kMsgDetached:
            m_run.OnDetached();
            break;
        case kMsgTimers:
            HandleTimers();
            break;
        default:
            return;
        }
        // Mirrors the run's state after each handled message, so GetResult also shows states that
        // are not reported, such as resPending.
        m_owner.m_iResult = m_run.GetResult();
    }

    void HandleTimers()
    {
        for (;;) {
            uint32_t k0 = 0, k1 = 0, k2 = 0, k3 = 0;
            {
                // The lock covers just the query. OnAttachTimeout leads to KillAttachTimer, which
                // takes the same non-recursive mutex, so holding it across that call would block
                // the thread on itself.
                std::lock_guard lock(m_owner.m_timerLock);
                if (!m_owner.m_timers.GetExpiredTimer(k0, k1, k2, k3))
                    return;
            }
            if (k0 == kAttachTimer)
                m_run.OnAttachTimeout();
        }
    }

    // IRunHost
    bool Send(const std::string& sCommand) override { return m_owner.m_transport.Send(sCommand); }
    void Discover() override { m_owner.m_transport.Attach(*this); }
    void SetAttachTimer(uint32_t uiMs) override
    {
        std::lock_guard lock(m_owner.m_timerLock);
        m_owner.m_timers.SetTimer(kAttachTimer, 0, 0, 0, uiMs, false);
    }
    void KillAttachTimer() override
    {
        std::lock_guard lock(m_owner.m_timerLock);
        m_owner.m_timers.KillTimer(kAttachTimer, 0, 0, 0);
    }
    void Report(int iResult, const std::vector<std::string>& records) override
    {
        // Stored before the notification goes out, because the host may ask GetResult while
        // WindowProc here has not yet reached its own store.
        m_owner.m_iResult = iResult;
        auto pRecords = std::make_unique<TSkypeImportRecords>();
        pRecords->records = records;
        if (!SendNotifyMessage(m_hNotify, m_uiNotifyMessage, WPARAM(iResult), 0, std::move(pRecords)))
            CZeqBase::GetInstance().Trace("Skype import: result %s reached no window",
                SkypeImport::GetResultName(iResult).c_str());
    }
    void ReportInvitation(int iResult) override
    {
        SendNotifyMessage(m_hMessageNotify, m_uiMessageNotify, WPARAM(iResult), 0);
    }
    bool IsStopping() override { return m_owner.m_bStopping.load(); }

    // ISkypeTransportSink, on any thread.
    void OnAttach(uint32_t uiStatus) override { PostMessage(m_owner.m_hEngine.load(), kMsgAttach, uiStatus, 0); }
    bool OnReply(std::string_view sText) override
    {
        // A text of exactly kMaxSkypeReplyBytes passes; one byte more is dropped, and the run is
        // told through kMsgRefused so that it can end with resError instead of waiting for an
        // answer.
        if (sText.size() > kMaxSkypeReplyBytes) {
            PostMessage(m_owner.m_hEngine.load(), kMsgRefused, 0, 0);
            return false;
        }
        auto pText = std::make_unique<TReplyText>();
        // The text is read later on the importer's thread, so the message has to own it.
        pText->sText = std::string(sText);
        PostMessage(m_owner.m_hEngine.load(), kMsgReply, 0, 0, std::move(pText));
        return true;
    }
    void OnDetached() override { PostMessage(m_owner.m_hEngine.load(), kMsgDetached, 0, 0); }

    SkypeImport::CRun& Run() { return m_run; }
    void SetNotify(HWND hNotify, UINT uiMessage)
    {
        m_hNotify = hNotify;
        m_uiNotifyMessage = uiMessage;
    }
    void SetMessageNotify(HWND hNotify, UINT uiMessage)
    {
        m_hMessageNotify = hNotify;
        m_uiMessageNotify = uiMessage;
    }

private:
    CSkypeContactsImporter& m_owner;
    SkypeImport::CRun m_run;
    HWND m_hNotify = kNoWindow;
    UINT m_uiNotifyMessage = 0;
    HWND m_hMessageNotify = kNoWindow;
    UINT m_uiMessageNotify = 0;
};

CSkypeContactsImporter::CSkypeContactsImporter(ISkypeTransport& transport)
    : m_transport(transport)
    , m_pEngine(std::make_unique<CEngine>(*this))
{
}

CSkypeContactsImporter::~CSkypeContactsImporter()
{
    // The thread ends first because the run's End still kills its timer through m_timers.
    Stop();
    m_timers.Stop();
}

bool CSkypeContactsImporter::Start(HWND hNotify, UINT uiNotifyMessage)
{
    m_iResult = SkypeImport::resNone;
    m_bStopping = false;
    {
        std::lock_guard lock(m_timerLock);
        if (!m_timers.Start(&OnTimerQueue, uintptr_t(this))) {
            CZeqBase::GetInstance().Log("Skype import: no timer thread");
            return false;
        }
    }
    if (!EnsureThread())
        return false;
    // Captured by value, since Start returns without waiting for this. Target and Begin travel in
    // one message, so the new run cannot report to the window of the one before.
    return Post(kMsgCall, MakeCall([this, hNotify, uiNotifyMessage] {
        m_pEngine->SetNotify(hNotify, uiNotifyMessage);
        m_pEngine->Run().Begin();
    }));
}

bool CSkypeContactsImporter::EnsureThread()
{
    if (m_thread.IsJoinable())
        return true;
    CEvent ready(EEventReset::Manual);
    std::string sError;
    const bool bStarted = m_thread.Start("SkypeImport",
        [this, &ready] {
            // A window's messages go to the queue of the thread that created it, so creation has
            // to happen in here. The handle is stored before Set, as EnsureThread reads it right
            // after Wait.
            const HWND hWnd = CreateWindowHandle(*m_pEngine);
            m_hEngine = hWnd;
            ready.Set();
            if (hWnd == kNoWindow)
                return;
            CMessageQueue::ForCurrentThread().RunUntilQuit();
            m_hEngine = kNoWindow;
        },
        sError);
    if (!bStarted) {
        CZeqBase::GetInstance().Log("Skype import: no thread: %s", sError.c_str());
        return false;
    }
    ready.Wait();
    if (m_hEngine.load() == kNoWindow) {
        // Joining makes IsJoinable false again, so the next Start tries with a new thread.
        m_thread.Join();
        CZeqBase::GetInstance().Log("Skype import: no window for the import thread");
        return false;
    }
    return true;
}

void CSkypeContactsImporter::Stop()
{
    if (!m_thread.IsJoinable())
        return;
    // Set ahead of the post so that a run busy with a long friend list, or with replies queued
    // before this call, sees it and gives up early.
    m_bStopping = true;
    Post(kMsgCall, MakeCall([this] {
        // End may send a SET USERSTATUS, which needs the transport still attached, so Detach
        // follows it. PostQuit then lets RunUntilQuit return and the Join below finish.
        m_pEngine->Run().End();
        m_transport.Detach();
        CMessageQueue::ForCurrentThread().PostQuit(0);
    }));
    m_thread.Join();
    m_hEngine = kNoWindow;
}

void CSkypeContactsImporter::Cancel()
{
    Post(kMsgCall, MakeCall([this] { m_pEngine->Run().Cancel(); }));
}

bool CSkypeContactsImporter::IsInstalledForCurrentUser()
{
    return IsInstalledUnder(GetAppCurrentUserKey());
}

bool CSkypeContactsImporter::IsInstalledOnMachine()
{
    return IsInstalledUnder(CRegKey::Hive(Registry::EHive::eLocalMachine));
}

bool CSkypeContactsImporter::IsInstalledUnder(const CRegKey& root)
{
    std::string sPath;
    return RegQueryString(root, "SOFTWARE\\Skype\\Phone", "SkypePath", sPath) && !sPath.empty();
}

bool CSkypeContactsImporter::SetInvitationText(const std::string& sText)
{
    bool bTaken = false;
    // The references to locals hold because PostAndWait does not return while the work is pending.
    // If nothing could be posted, bTaken stays false.
    PostAndWait(kMsgCall, [this, &sText, &bTaken] { bTaken = m_pEngine->Run().SetInvitationText(sText); });
    return bTaken;
}

void CSkypeContactsImporter::SetMessageNotify(HWND hNotify, UINT uiMessage)
{
    Post(kMsgCall, MakeCall([this, hNotify, uiMessage] { m_pEngine->SetMessageNotify(hNotify, uiMessage); }));
}

bool CSkypeContactsImporter::SendInvitation(const std::string& sHandle)
{
    bool bTaken = false;
    PostAndWait(kMsgCall, [this, &sHandle, &bTaken] { bTaken = m_pEngine->Run().SendInvitation(sHandle); });
    return bTaken;
}

void CSkypeContactsImporter::LeaveSentChats()
{
    Post(kMsgCall, MakeCall([this] { m_pEngine->Run().LeaveSentChats(); }));
}

void CSkypeContactsImporter::HandleExpiredTimers()
{
    PostAndWait(kMsgCall, [this] { m_pEngine->HandleTimers(); });
}

bool CSkypeContactsImporter::Post(UINT uiMsg, TPayloadPtr pPayload)
{
    return PostMessage(m_hEngine.load(), uiMsg, 0, 0, std::move(pPayload));
}

// Must not be called on the importer's own thread: it would wait for a message that the same
// thread has yet to handle.
void CSkypeContactsImporter::PostAndWait(UINT uiMsg, std::function<void()> work)
{
    auto pDone = std::make_shared<std::promise<void>>();
    std::future<void> done = pDone->get_future();
    if (Post(uiMsg, MakeCall(std::move(work), std::move(pDone))))
        done.wait();
}

void CSkypeContactsImporter::OnTimerQueue(uintptr_t uiUserData)
{
    // This side merely posts; HandleTimers then asks m_timers what is due, on the importer's
    // thread. uiUserData is the this pointer given to m_timers.Start.
    auto* pImporter = reinterpret_cast<CSkypeContactsImporter*>(uiUserData);
    PostMessage(pImporter->m_hEngine.load(), kMsgTimers, 0, 0);
}

} // namespace Zeq::Ng
