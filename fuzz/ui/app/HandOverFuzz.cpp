// Hand-overs and command-service commands of random texts in random order:
// a later start's broadcast value and stored values, the priced-number
// hand-over, and the command service's call, call control and user-interface
// actions (through the bridge, from a thread of their own as the service's),
// with charge answers, time-outs and give-ups between them and the user
// answering Yes or No. No call starts and no SMS goes without a Yes to its
// question. The window is made once per process: a window per input would
// make the replay far too slow, so each input leaves it as it found it: every
// dialog the window opens on the way is answered at once, as its user would,
// and every question still open at the end is asked and answered.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <poll.h>
#include <set>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/MostUsedStore.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/SmsRecord.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzReader.h"
#include "fuzz/FuzzerFlags.h"
#include "fuzz/ui/app/MainWindowFuzz.h"
#include "platform/audio/AudioBackend.h"
#include "platform/instance/Broadcast.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/session/WindowAttention.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/winmsg/MessageQueue.h"
#include "ui/app/AccountRequests.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/MainWindowConfirmations.h"
#include "ui/app/SessionKernelTesting.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/StartupCommandLine.h"
#include "ui/contacts/ContactMenu.h"
#include "ui/dialogs/DirectCallNumberDlg.h"
#include "ui/panes/ChildDlgHistory.h"

// ASan's quarantine of freed memory (256 MB by default) filled over a run
// and made every run slower; a smaller one still holds each input's frees.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}

// The window and its caches keep memory from input to input, so libFuzzer
// scanned the heap for leaks after nearly every input (a run took six times
// as long); the check at the end of the run (and the replay's) still sees
// any leak.
extern "C" int LLVMFuzzerInitialize(int* piArgc, char*** pppArgv)
{
    return AddFuzzerFlags(piArgc, pppArgv, {"-detect_leaks=0"});
}

namespace {

using namespace Zeq::Ng;
using namespace Zeq::Platform;

// Charge queries get ids and no answers of their own; the target answers
// them or gives up on them.
class CCountingRequests : public IAccountRequests
{
public:
    bool RequestCharge(HWND, UINT, uint16_t& uiQueryId, const TDirectCallRequest&) override
    {
        uiQueryId = ++uiLastId;
        open.insert(uiQueryId);
        return true;
    }
    bool SendRequest(HWND, UINT, uint16_t&, CVoipSignalingMessageV2&, int32_t) override { return false; }
    void CancelRequest(uint16_t uiQueryId) override { open.erase(uiQueryId); }
    bool CreateGuid(std::string&) override { return false; }
    void OpenUrl(const std::string&) override { }

    uint16_t uiLastId = 0;
    // Asked and neither answered nor given up on by the window.
    std::set<uint16_t> open;
};

class CCountingSms : public CSystemSmsContext
{
public:
    bool SendToServer(CVoipSignalingMessageV2&) override
    {
        ++uiSent;
        return true;
    }
    std::string GetUserName() const override { return "alice"; }
    bool CreateGuid(std::string& sGuid) const override
    {
        sGuid = "guid";
        return true;
    }

    size_t uiSent = 0;
};

// The user in front of the window: a dialog that opens while an input runs
// (the own number a phone-to-phone call asks for, or any other) would wait
// for a click in a loop of its own, so it is answered as it shows: the own
// number with OK or Cancel as the input chose, anything else with Cancel.
class CDialogAnswerer : public QObject
{
public:
    explicit CDialogAnswerer(const CWnd& mainWindow) : m_mainWindow(mainWindow) { }

    std::string sOwnNumber;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        auto* pWidget = qobject_cast<QWidget*>(pObject);
        if (pEvent->type() != QEvent::Show || pWidget == nullptr || !pWidget->isWindow())
            return false;
        const CWindowRecord* pRecord = CWindowRecord::FromWidget(pWidget);
        auto* pDialog = pRecord != nullptr ? dynamic_cast<CDialog*>(pRecord->m_pWnd) : nullptr;
        if (pDialog != nullptr && pDialog != &m_mainWindow) {
            UINT uiButton = IDCANCEL;
            if (dynamic_cast<CDirectCallNumberDlg*>(pDialog) != nullptr && !sOwnNumber.empty()) {
                pDialog->SetDlgItemText(CDirectCallNumberDlg::kNumberId, sOwnNumber);
                uiButton = IDOK;
            }
            pDialog->PostMessage(WM_COMMAND, MAKEWPARAM(uiButton, BN_CLICKED));
        } else if (auto* pBox = qobject_cast<QDialog*>(pWidget); pBox != nullptr && pRecord == nullptr) {
            QMetaObject::invokeMethod(pBox, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }

private:
    const CWnd& m_mainWindow;
};

// The window stays hidden: a hand-over brings it to the front, and a shown
// window painted all its skin at each step, well over half of the run.
// Drawing is none of what this target checks.
class CWindowKeptHidden : public IWindowAttention
{
public:
    HWND GetForegroundWindow() const override { return kNoWindow; }
    bool BringToAttention(CWnd&) override { return true; }
    bool Flash(CWnd&) override { return true; }
};

// No sound devices: a started call's sound then opens none, where ALSA read
// its whole configuration for each call. Sound is none of what this target
// checks either.
class CNoSoundDevices : public Audio::IAudioBackend
{
public:
    int ListEndpoints(Audio::EDataFlow, std::vector<Audio::TAudioEndpointInfo>& endpoints) override
    {
        endpoints.clear();
        return 0;
    }
    int OpenEndpoint(Audio::EDataFlow, const Audio::TAudioEndpointInfo&, std::unique_ptr<Audio::IAudioEndpoint>&) override
    {
        return -ENODEV;
    }
    int OpenWaveOut(int, int, Audio::TWaveDone, std::unique_ptr<Audio::IWaveOut>&) override { return -ENODEV; }
    int OpenWaveIn(int, int, Audio::TWaveInDone, std::unique_ptr<Audio::IWaveIn>&) override { return -ENODEV; }
    int OpenMixer(Audio::EDataFlow, int, std::unique_ptr<Audio::IMixer>&) override { return -ENODEV; }
    std::string ErrorText(int) override { return "no such device"; }
    uint64_t GetTime() override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100);
    }
};

// The command service's thread, made once: a thread per command cost more
// than the command. It runs one command at a time and keeps nothing of it.
class CServiceThread
{
public:
    CServiceThread() : m_thread([this] { Serve(); }) { }
    ~CServiceThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        m_changed.notify_one();
        m_thread.join();
        close(m_fdDone);
    }
    // Readable once a command ended, until the next one starts.
    int DoneFd() const { return m_fdDone; }

    void Start(std::function<void()> command)
    {
        eventfd_t uiEnded = 0;
        eventfd_read(m_fdDone, &uiEnded);
        {
            std::lock_guard lock(m_mutex);
            m_command = std::move(command);
            m_bDone = false;
        }
        m_changed.notify_one();
    }
    bool IsDone() const { return m_bDone.load(); }

private:
    void Serve()
    {
        for (;;) {
            std::function<void()> command;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_bStop || m_command != nullptr; });
                if (m_bStop)
                    return;
                command = std::move(m_command);
                m_command = nullptr;
            }
            command();
            // Gone before the input ends: libFuzzer counts the input's
            // allocations and frees.
            command = nullptr;
            m_bDone = true;
            eventfd_write(m_fdDone, 1);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_command;
    bool m_bStop = false;
    std::atomic<bool> m_bDone = true;
    const int m_fdDone = eventfd(0, EFD_NONBLOCK);
    std::thread m_thread;
};

struct TWindow : TMainWindowFuzz
{
    TWindow() : TMainWindowFuzz({"-donotlogon", "-noversioncheck", "-minimized"})
    {
        SetWindowAttention(&attention);
        Audio::SetAudioBackend(&sound);
        links.kernelUi.pSmsContext = &sms;
        window.Create(CZeriDarevoDlg::kTemplateId, nullptr);
        window.UseCallSeams(kernel, factory);
        window.UseSessionKernel(session);
        auto pOwned = std::make_unique<CCountingRequests>();
        pRequests = pOwned.get();
        window.UseAccountRequests(std::move(pOwned));
        qApp->installEventFilter(&answerer);
    }

    CWindowKeptHidden attention;
    CNoSoundDevices sound;
    CFakeCallKernel kernel {log};
    CFakeCallFactory factory {log};
    CFakeSessionKernel session {log};
    CCountingSms sms;
    CCountingRequests* pRequests = nullptr;
    CZeriDarevoDlg window {links, profile};
    CDialogAnswerer answerer {window};
    // Last, so that it stops first.
    CServiceThread service;
};

// Unlike the other window targets, this one deletes a top-level window during
// the run (the own-number dialog), so Qt makes its per-thread store of OpenGL
// contexts then and drops it at exit before the application, whose deletion
// of the windows left would read it. The application is therefore never
// deleted; the windows and everything they hold stay reachable to the end.
TWindow& Window()
{
    static int argc = 1;
    static char name[] = "hand_over_fuzz";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* pApp = new QApplication(argc, argv);
    (void)pApp;
    static TWindow window;
    return window;
}

// Gives up, as the window's timer would, when a charge query was left open
// since the last give-up; false when none was.
bool GiveUpOnOpenCharges(TWindow& w, std::set<uint16_t>& givenUp)
{
    const std::set<uint16_t>& open = w.pRequests->open;
    if (std::all_of(open.begin(), open.end(), [&](uint16_t uiId) { return givenUp.contains(uiId); }))
        return false;
    givenUp.insert(open.begin(), open.end());
    w.window.OnTimer(CMainWindowConfirmations::kGiveUpTimer);
    return true;
}

// Runs a command on the service's thread, while this thread serves the
// window's messages, which answers it. Between them this thread sleeps until
// the service posts to the window, ends its command or a window timer is
// due. A call may wait for its charge: the window gives up on it at once, so
// a command ends without the service answering.
template <typename TCommand>
void OnServiceThread(TCommand command)
{
    TWindow& w = Window();
    w.service.Start([&] { command(*w.links.pCommandCallbacks); });
    // A command still waiting after 30 s would wait for good (a busy machine
    // may hold the service's thread back for a while, not for that long).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::set<uint16_t> givenUp;
    for (;;) {
        PumpUntilIdle();
        if (w.service.IsDone())
            return;
        if (GiveUpOnOpenCharges(w, givenUp))
            continue;
        const auto leftMs
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        FuzzCheck(leftMs > 0);
        const uint32_t uiTimerMs = CMessageQueue::ForCurrentThread().GetTimerWaitMs();
        pollfd waits[] = {{CMessageQueue::ForCurrentThread().WakeFd(), POLLIN, 0}, {w.service.DoneFd(), POLLIN, 0}};
        poll(waits, 2, static_cast<int>(std::min<int64_t>(leftMs, uiTimerMs)));
    }
}

void Answer(TWindow& w, uint16_t uiId, uint16_t uiStatus)
{
    auto pPayload = std::make_unique<TKernelMessagePayload>();
    pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
    pPayload->pMessage->Header.uiMessageType = 134;
    pPayload->pMessage->HasResultV1 = true;
    pPayload->pMessage->ResultV1.uiResultCode = 1;
    pPayload->pMessage->HasChargeInfoV1 = true;
    pPayload->pMessage->ChargeInfoV1.uiSecond = 20000;
    PostMessage(w.window.GetSafeHwnd(), CZeriDarevoDlg::kChargeAnswerMsg, WPARAM(uiId) << 16 | uiStatus, 0,
        std::move(pPayload));
}

size_t CountPrefix(const std::vector<std::string>& log, const std::string& sPrefix)
{
    size_t uiCount = 0;
    for (const std::string& s : log)
        uiCount += s.rfind(sPrefix, 0) == 0 ? 1 : 0;
    return uiCount;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static const std::string kStyle = std::to_string(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    TWindow& w = Window();
    TFuzzReader in {pData, uiSize};
    while (in.More()) {
        const uint8_t uiWhat = in.Byte();
        const bool bYes = (uiWhat & 0x80) != 0;
        w.links.iMessageBoxAnswer = bYes ? IDYES : IDNO;
        w.session.eState = (uiWhat & 0x40) != 0 ? CFakeSessionKernel::EState::LoggedOn
                                                 : CFakeSessionKernel::EState::LoggedOff;
        const int32_t iCallsBefore = w.factory.iNextId;
        const size_t uiSmsBefore = w.sms.uiSent;
        switch (uiWhat % 8) {
        case 0:
            PostMessage(w.window.GetSafeHwnd(), CZeriDarevoDlg::GetProtocolMessage(), 0, 0,
                std::make_unique<TBroadcastValue>(in.Text(48)));
            break;
        case 1:
            WriteHandOverValue((uiWhat & 0x20) != 0 ? "TempSmsNumber" : "TempNumber", in.Text(48));
            WriteHandOverValue("TempSmsMessage", in.Text(48));
            PostMessage(w.window.GetSafeHwnd(), CZeriDarevoDlg::GetProtocolMessage(), 0, 0);
            break;
        case 2:
            WriteHandOverValue("TempNumberV2", in.Text(48));
            PostMessage(w.window.GetSafeHwnd(), CZeriDarevoDlg::GetProtocolMessageV2(), 0, 0);
            break;
        case 3: {
            // Keys are left out: an approved program may press Enter as a
            // person would.
            auto eAction = static_cast<VoipApi::EVoipApiUiAction>(in.Byte() % 40);
            if (eAction >= VoipApi::eUiKeyPressed && eAction <= VoipApi::eUiNoReleased)
                eAction = VoipApi::eUiGetDialText;
            const std::string sText = in.Text(48);
            OnServiceThread([&](VoipApi::IVoipApiCallbacks& callbacks) {
                std::string sOut;
                callbacks.UiAction(eAction, sText, sOut);
            });
            break;
        }
        case 4: {
            const std::string sTarget = in.Text(48);
            const uint8_t uiFlags = in.Byte();
            w.answerer.sOwnNumber = (uiFlags & 8) != 0 ? "+31201234567" : "";
            OnServiceThread([&](VoipApi::IVoipApiCallbacks& callbacks) {
                uint32_t uiCallId = 0;
                callbacks.PlaceCall(false, sTarget, uiCallId, false, (uiFlags & 4) != 0, "", uiFlags % 4);
            });
            break;
        }
        case 5:
            w.links.pCommandCallbacks->CallControl(in.Byte() % 16, static_cast<VoipApi::EVoipApiCallControl>(in.Byte() % 12));
            break;
        case 6: {
            const auto uiId = static_cast<uint16_t>(w.pRequests->uiLastId - in.Byte() % 2);
            Answer(w, uiId, in.Byte() % 3);
            break;
        }
        default:
            w.window.OnTimer(CMainWindowConfirmations::kGiveUpTimer);
            break;
        }
        PumpUntilIdle();
        // What started in this step was asked in it, with Yes.
        const size_t uiCallQuestions = CountPrefix(w.log, "MessageBox " + kStyle + " Call:");
        const size_t uiSmsQuestions = CountPrefix(w.log, "MessageBox " + kStyle + " Send SMS:");
        // Every start, to the service, direct or phone-to-phone, takes an id.
        const auto uiCalls = static_cast<size_t>(w.factory.iNextId - iCallsBefore);
        FuzzCheck(uiCalls <= (bYes ? uiCallQuestions : 0));
        FuzzCheck(w.sms.uiSent == uiSmsBefore || (bYes && uiSmsQuestions > 0));
        w.log.clear();
    }
    // Nothing waits into the next input (each question given up on may let
    // the next one ask its charge), and the next phone-to-phone call asks
    // for the own number again.
    std::set<uint16_t> givenUp;
    do
        PumpUntilIdle();
    while (GiveUpOnOpenCharges(w, givenUp));
    std::erase_if(w.profile.values, [](const auto& value) { return value.first.starts_with("Click2Call\\"); });
    // Every started call and sent SMS adds a history row and a most-used
    // entry, and each rewrites its whole file: kept from input to input, both
    // grew over a run and made each step slower. Emptied as their user would
    // empty them.
    w.window.GetHistoryPane().Clear(false);
    if (w.links.kernelUi.GetMostUsedStore().GetCount() > 0)
        w.window.GetPane(CZeriDarevoDlg::kContactsPaneIndex)->SendMessage(WM_COMMAND, ContactCommand::kClearMostUsed);
    w.log.clear();
    w.pRequests->open.clear();
    return 0;
}
