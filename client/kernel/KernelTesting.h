/*
 * Lets tests run a CKernel without network, timers or key store and see what it did. The kernel's
 * calls on CFakeKernelServices go into a list the test owns, while those made through Connection()
 * go into a separate list inside CFakeConnectionServices. Public fields and TScript decide the
 * answers, so a test sets them before the step it examines. CWindowThread receives the kernel's
 * notifications on another thread and hands them over under a mutex. CKernelTesting writes kernel
 * members directly, which skips whatever the kernel's own methods would do on such a change.
 */
#pragma once
// For tests: a kernel over fake services that record what the kernel starts
// and stops, a window on a thread of its own, and access to the state the
// connection machine sets.
#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/kernel/ConnectionServices.h"
#include "client/kernel/ErrorReport.h"
#include "framework/core/TimerQueue.h"
#include "client/kernel/Kernel.h"
#include "platform/winmsg/MessageQueue.h"
#include "platform/winmsg/TestWindow.h"

namespace Zeq::Ng {

// Sets up a situation without playing through the steps that lead to it. Setting the state this
// way notifies no listener and posts nothing to the window, so a test sees only what its next call
// causes.
class CKernelTesting
{
public:
    static void SetState(CKernel& kernel, int32_t iState) { kernel.m_iState.store(iState); }
    static void SetRegistration(CKernel& kernel, const TRegistrationData& data) { kernel.m_registration = data; }
    static void SetReconnectAttempts(CKernel& kernel, int32_t iAttempts) { kernel.m_iReconnectAttempts = iAttempts; }
    static int32_t GetReconnectAttempts(CKernel& kernel) { return kernel.m_iReconnectAttempts; }
    static void SetVtpUp(CKernel& kernel, bool bUp) { kernel.m_bVtpUp = bUp; }
    static void SetNatTestInterrupted(CKernel& kernel, bool bOn) { kernel.m_bNatTestInterrupted = bOn; }
    static bool IsNatTestInterrupted(CKernel& kernel) { return kernel.m_bNatTestInterrupted; }
    static void SetServerAddress(CKernel& kernel, const sockaddr_in& address) { kernel.m_serverAddress = address; }
    static void SetOwnDisplayName(CKernel& kernel, const std::string& sName) { kernel.m_sOwnDisplayName = sName; }
    // The keys of a log-on: the wrapped session key and the media key.
    static void SetKeys(CKernel& kernel, std::vector<uint8_t> sessionKeyBlob, std::vector<uint8_t> mediaKey)
    {
        kernel.m_sessionKeyBlob = std::move(sessionKeyBlob);
        kernel.m_mediaKey = std::move(mediaKey);
    }
};

// Records what the connection machine does outside the kernel, one text
// per call, and answers as scripted.
class CFakeConnectionServices : public IConnectionServices
{
public:
    bool StartInternetTest(CKernel&) override { return Record("StartInternetTest", bInternetTestStarts); }
    void CancelInternetTest() override { Record("CancelInternetTest"); }
    bool RequestWebConfig(const std::string& sUserName) override
    {
        // The scripted answer does not affect the record: a refused request is listed just like an
        // accepted one.
        return Record("RequestWebConfig " + sUserName, bWebConfigAccepted);
    }
    // Plain queries such as this one leave no entry in actions, so expected lists do not depend on
    // how often the kernel asks.
    bool GetForceVtp() override { return bForceVtp; }
    int GetWebHeartbeatInterval() override { return iWebHeartbeatInterval; }
    bool GetMailHeartbeatFail() override { return bMailHeartbeatFail; }
    bool IsVtpCountry(uint16_t uiCountry) override { return uiCountry == uiVtpCountry; }
    uint32_t GetConnectionMethod() override { return uiMethod; }
    // The new method is kept as well as recorded, so a later GetConnectionMethod answers with it.
    void SetConnectionMethod(uint32_t uiNewMethod) override
    {
        uiMethod = uiNewMethod;
        Record("SetConnectionMethod " + std::to_string(uiNewMethod));
    }
    bool ConnectToServer(const sockaddr_in& address, const std::string& sUser, const std::string& sProxyUser,
        const std::string& sProxyPassword) override
    {
        char szAddress[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address.sin_addr, szAddress, sizeof szAddress);
        return Record("ConnectToServer " + std::string(szAddress) + ":" + std::to_string(ntohs(address.sin_port))
                + " " + sUser + " " + sProxyUser + " " + sProxyPassword,
            bServerAccepted);
    }
    void SetServerCipher(CCryptoSession&) override { Record("SetServerCipher"); }
    void ClearServerCipher() override { Record("ClearServerCipher"); }
    void SwitchToProbeSocket() override { Record("SwitchToProbeSocket"); }
    void ResetUdpPort() override { Record("ResetUdpPort"); }
    uint32_t GetCallIdCount() override { return uiCallIds; }
    bool IsNatHeartbeatTestRunning() override { return bNatTestRunning; }
    bool HasNatHeartbeatResult() override { return bNatTestResult; }
    void StartNatHeartbeatTest(uint32_t uiIntervalMs) override
    {
        Record("StartNatHeartbeatTest " + std::to_string(uiIntervalMs));
    }
    void StopNatHeartbeatTest() override { Record("StopNatHeartbeatTest"); }
    void ReleaseServerLink() override { Record("ReleaseServerLink"); }
    void ReleaseCallId(int32_t iCallId) override { Record("ReleaseCallId " + std::to_string(iCallId)); }
    void GetNatInfo(std::string& sAddress, uint16_t& uiPort, bool& bProxy, std::string& sProxy) override
    {
        sAddress = sPublicAddress;
        uiPort = uiPublicPort;
        // There is no separate flag to script: a proxy is reported exactly when sProxyAddress is
        // not empty.
        bProxy = !sProxyAddress.empty();
        sProxy = sProxyAddress;
    }
    void DisconnectP2P() override { Record("DisconnectP2P"); }
    void NextP2PGeneration() override { Record("NextP2PGeneration"); }
    void StartVtp() override { Record("StartVtp"); }
    void StopVtp() override { Record("StopVtp"); }
    void CancelVtp() override { Record("CancelVtp"); }
    void SetWellKnownServer(const std::string& sAddress, const std::string& sProductName) override
    {
        Record("SetWellKnownServer " + sAddress + " " + sProductName);
    }
    bool OpenConnectionServerSession(CKernel&) override { return Record("OpenSession", bSessionOpens); }
    void CloseConnectionServerSession() override { Record("CloseSession"); }
    void ResolveServerName(const std::string& sName, bool bUdp, uint32_t uiPort) override
    {
        // Gives texts like "ResolveServerName example.test udp 443", with the protocol between
        // name and port.
        Record("ResolveServerName " + sName + (bUdp ? " udp " : " tcp ") + std::to_string(uiPort));
    }
    bool ResolveServerText(const std::string& sText, uint32_t uiPort, sockaddr_in& address) override
    {
        Record("ResolveServerText " + sText + " " + std::to_string(uiPort));
        // Family and port are filled in before the text is parsed, so they are set even when the
        // result is false.
        address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(uiPort));
        // inet_pton returns 1 only for a dotted IPv4 address. A host name gives 0, so the caller
        // sees false and no lookup takes place.
        return inet_pton(AF_INET, sText.c_str(), &address.sin_addr) == 1;
    }
    void RefreshAdapterAddress() override { Record("RefreshAdapterAddress"); }

    // The calls so far, taken.
    std::vector<std::string> Take() { return std::exchange(actions, {}); }

    // One text per recorded call, oldest first; a test may read it in place or take it.
    std::vector<std::string> actions;
    bool bInternetTestStarts = true;
    bool bWebConfigAccepted = true;
    bool bForceVtp = false;
    int iWebHeartbeatInterval = 0;
    bool bMailHeartbeatFail = false;
    // Matches no country code a test is likely to pass; set it to the code that should count as a
    // VTP country.
    uint16_t uiVtpCountry = 0xFFFF;
    uint32_t uiMethod = 0;
    bool bServerAccepted = true;
    uint32_t uiCallIds = 0;
    bool bNatTestRunning = false;
    bool bNatTestResult = false;
    bool bSessionOpens = true;
    std::string sPublicAddress = "127.0.0.99";
    uint16_t uiPublicPort = 20000;
    std::string sProxyAddress;

private:
    // Returns the scripted result so that a method can record and answer in one statement. Methods
    // without a result rely on the default and ignore it.
    bool Record(std::string sAction, bool bResult = true)
    {
        actions.push_back(std::move(sAction));
        return bResult;
    }
};

// Records the calls in order; each start fails when told to.
class CFakeKernelServices : public IKernelServices
{
public:
    // The defaults describe a start in which nothing fails; a test changes only the step it wants
    // to break.
    struct TScript
    {
        bool bEngineFails = false;
        bool bResolverFails = false;
        uint32_t uiResolverError = 0;
        // Failures of the key container, attempt by attempt.
        std::vector<uint32_t> containerErrors;
        std::string sProductName = "ZeriDarevo";
    };

    // The list is kept by reference and must outlive these services. It belongs to the test
    // because the kernel takes ownership of the services, while the calls are still to be read
    // afterwards.
    explicit CFakeKernelServices(TScript script, std::vector<std::string>& calls)
        : m_script(std::move(script))
        , m_calls(calls)
    {
    }

    std::string GetProductName() override { return m_script.sProductName; }
    std::string GetProductDomain() override { return "zeridarevo.test"; }
    void InitWebRequests() override { m_calls.push_back("InitWebRequests"); }
    void StopWebRequests(uint32_t uiWaitMs) override
    {
        m_calls.push_back("StopWebRequests " + std::to_string(uiWaitMs));
    }
    bool StartEngine(const std::string& sHost, CKernel&) override
    {
        // Recorded before the scripted result is returned, so a failing start still shows as the
        // last call made.
        m_calls.push_back("StartEngine " + sHost);
        return !m_script.bEngineFails;
    }
    void StopEngine() override { m_calls.push_back("StopEngine"); }
    bool StartResolver(const std::string& sDomain, CKernel&, uint32_t& uiError) override
    {
        m_calls.push_back("StartResolver " + sDomain);
        // Written whether or not the start succeeds, so the error alone does not tell the caller
        // that the resolver failed.
        uiError = m_script.uiResolverError;
        return !m_script.bResolverFails;
    }
    void StopResolver() override { m_calls.push_back("StopResolver"); }
    bool StartTimerQueue(CKernel&) override
    {
        m_calls.push_back("StartTimerQueue");
        return true;
    }
    void KillAllTimers() override { m_calls.push_back("KillAllTimers"); }
    void StopTimerQueue() override { m_calls.push_back("StopTimerQueue"); }
    bool AcquireKeyContainer(CCryptoSession&, const std::string& sName, uint32_t& uiError) override
    {
        m_calls.push_back("AcquireKeyContainer " + sName);
        // Each entry fails one attempt. With two errors scripted, the first and second attempts
        // fail with their own codes and a third would succeed; an empty list succeeds at once. On
        // success uiError is left as the caller had it.
        if (m_uiAttempt < m_script.containerErrors.size()) {
            uiError = m_script.containerErrors[m_uiAttempt++];
            return false;
        }
        return true;
    }
    void SetAsideKeyContainer(const std::string& sName) override { m_calls.push_back("SetAside " + sName); }
    void SetWebConfigListener(CKernel* pKernel) override
    {
        // A null kernel means the listener is taken out, and gets a text of its own so that the
        // two cases differ in the expected list.
        m_calls.push_back(pKernel != nullptr ? "SetWebConfigListener" : "SetWebConfigListener none");
    }
    void StopWebConfig() override { m_calls.push_back("StopWebConfig"); }
    bool StartTimerService() override
    {
        m_calls.push_back("StartTimerService");
        return true;
    }
    void StopTimerService() override { m_calls.push_back("StopTimerService"); }
    bool InitTransport(int iMajor, int iMinor, int iBuild, const std::string& sProductName, Zav::IVtp&,
        Zav::IVtpStorage&) override
    {
        m_calls.push_back("InitTransport " + std::to_string(iMajor) + "." + std::to_string(iMinor) + "."
            + std::to_string(iBuild) + " " + sProductName);
        return true;
    }
    void CancelAndShutdownTransport() override { m_calls.push_back("CancelAndShutdownTransport"); }

    struct TRecord
    {
        std::vector<uint8_t> bytes; // from the V2 flag byte on
        bool bEncrypt;
        uint32_t uiMode;
        int32_t iCallId;
    };
    // uiLength counts the room in front as well: with 50 bytes in a mode other than 4, the 32
    // bytes from offset 18 are kept. Exactly 18 gives an empty record, and anything shorter is
    // refused without being recorded.
    bool SendRecord(uint8_t* pBuffer, uint32_t uiLength, bool bEncrypt, uint32_t& uiMode, int32_t iCallId) override
    {
        // Raw records (mode 4) have no room in front.
        const uint32_t uiSkip = uiMode == 4 ? 0 : kHeadRoom;
        if (uiLength < uiSkip)
            return false;
        // Copies the bytes, since the buffer belongs to the caller, and keeps the mode as it was
        // passed in, before the change below.
        records.push_back({std::vector<uint8_t>(pBuffer + uiSkip, pBuffer + uiLength), bEncrypt, uiMode, iCallId});
        // uiMode is a reference, so the caller finds mode 2 after sending in mode 1, and this
        // happens even when the send is scripted to fail.
        if (uiMode == 1)
            uiMode = 2;
        // A scripted failure comes after the recording, so tests can look at a record whose
        // sending failed.
        return !bSendFails;
    }
    static constexpr uint32_t kHeadRoom = 18;
    std::vector<TRecord> records;
    bool bSendFails = false;

    // The map holds plain pointers that the test fills in and keeps alive. An unknown call id
    // gives null.
    CP2PReference* GetReference(int32_t iCallId) override
    {
        auto it = owners.find(iCallId);
        return it == owners.end() ? nullptr : it->second;
    }
    int32_t GetCallIdForServerLine(uint32_t uiLine) override
    {
        auto it = serverLines.find(uiLine);
        return it == serverLines.end() ? -1 : it->second;
    }
    // Only one pair is known. Both identity words and the peer's call id have to match; anything
    // else gives -1. With the defaults even a match gives -1, because iCallIdOfPair starts there.
    int32_t FindCallId(const uint32_t* puiPeerIdentity, int32_t iPeerCallId) override
    {
        return puiPeerIdentity[0] == peerIdentity[0] && puiPeerIdentity[1] == peerIdentity[1]
                && iPeerCallId == iPeerCallIdOfPair
            ? iCallIdOfPair
            : -1;
    }
    Timers::CTimers& SessionTimers() override { return sessionTimers; }
    CTimerQueue& KernelTimers() override { return kernelTimers; }
    IConnectionServices& Connection() override { return connection; }
    // Never started: tests take due timers out themselves.
    CTimerQueue kernelTimers;
    CFakeConnectionServices connection;
    bool GetProductVersion(int& iMajor, int& iMinor, int& iBuild, std::string& sError, uint32_t& uiCode) override
    {
        // Version and error are both filled in whatever the result, so only the return value tells
        // the caller which of them counts.
        iMajor = 4;
        iMinor = 2;
        iBuild = 117;
        sError = "No version block";
        uiCode = 1813;
        return bHasVersion;
    }
    bool GetAdapterAddress(std::array<uint8_t, 6>& address) override
    {
        address = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        return bHasMachineValues;
    }
    bool GetPrivateAddress(uint32_t& uiAddress) override
    {
        // On a little-endian machine the constant lies in memory as 7F 00 00 15, and 0x15 is 21,
        // the last part of the address.
        uiAddress = kPrivateAddress;
        return bHasMachineValues;
    }
    // 127.0.0.21 as the wire carries it.
    static constexpr uint32_t kPrivateAddress = 0x1500007F;
    bool bHasVersion = true;
    bool bHasMachineValues = true;
    Timers::CTimers sessionTimers;
    // Call id to reference, looked up by GetReference.
    std::map<int32_t, CP2PReference*> owners;
    std::map<uint32_t, int32_t> serverLines;
    uint32_t peerIdentity[2] = {0, 0};
    int32_t iPeerCallIdOfPair = -1;
    int32_t iCallIdOfPair = -1;

private:
    TScript m_script;
    std::vector<std::string>& m_calls;
    // Moves on only when an attempt fails, so it also counts the scripted errors used up so far.
    size_t m_uiAttempt = 0;
};

// A recording window served by a thread of its own until destroyed.
class CWindowThread
{
public:
    // Returns only once the window exists, so Handle is valid from the first use on. The thread is
    // started in the body, not in the initializer list, because it uses members declared after
    // m_thread.
    CWindowThread()
    {
        m_thread = std::thread([this] {
            // Lives on the thread's stack and therefore outlasts both the message loop and the
            // destruction of its handle below.
            Platform::CRecordingWindow window;
            window.m_hook = [this](Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
                                Platform::TPayloadPtr& pPayload) {
                // Ends the loop from inside the window's own thread, as the quit request goes to
                // the current thread's queue. The message is recorded all the same, and the
                // counting and taking methods leave it out.
                if (uiMsg == kQuitMessage)
                    Platform::CMessageQueue::ForCurrentThread().PostQuit(0);
                std::lock_guard lock(m_mutex);
                // The payload is moved here, so it stays alive until the test drops the message it
                // took. Tests that count freed payloads depend on this.
                m_received.push_back({uiMsg, wParam, lParam, std::move(pPayload)});
                m_changed.notify_all();
            };
            {
                // Handle and flag are set under the mutex the constructor waits on, so once it
                // sees m_bReady it also sees the handle.
                std::lock_guard lock(m_mutex);
                m_hWnd = Platform::CreateWindowHandle(window);
                m_bReady = true;
                m_changed.notify_all();
            }
            Platform::CMessageQueue::ForCurrentThread().RunUntilQuit();
            // Done after the loop and on the thread that created the window.
            if (m_bDestroy)
                Platform::DestroyWindowHandle(m_hWnd);
        });
        std::unique_lock lock(m_mutex);
        // The flag is checked as well as the signal, so a wake-up without cause, or a window that
        // was ready before the wait began, is handled.
        m_changed.wait(lock, [this] { return m_bReady; });
    }
    ~CWindowThread() { End(); }

    Platform::HWND Handle() const { return m_hWnd; }

    // Destroys the window on its thread and ends the thread.
    void End()
    {
        // After the first End the thread is no longer joinable, so a test may call End itself and
        // the destructor then does nothing.
        if (!m_thread.joinable())
            return;
        // Set before the quit message is posted, so the thread finds it true when its loop ends.
        m_bDestroy = true;
        Platform::PostMessage(m_hWnd, kQuitMessage, 0, 0);
        // Once this returns the window is destroyed. m_hWnd keeps its old value, which lets tests
        // use the handle of a window that is gone.
        m_thread.join();
    }

    struct TMessage
    {
        Platform::UINT uiMsg;
        Platform::WPARAM wParam;
        Platform::LPARAM lParam;
        Platform::TPayloadPtr pPayload;
    };

    // Waits (generously) for n messages other than the quit request.
    bool WaitFor(size_t n)
    {
        // Waiting releases the mutex, so the hook can go on recording. The result is false when
        // fewer than n messages arrived in time, and it ends early as soon as there are enough.
        // Messages already there count too, unless they were taken.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return Count() >= n; });
    }
    // Everything sent to the window so far, in order: a marker sent now
    // arrives after it. The messages are taken.
    std::vector<TMessage> TakeAll()
    {
        // Sent before the mutex is taken, because the hook needs that mutex to record the marker.
        Platform::SendNotifyMessage(m_hWnd, kMarkerMessage, 0, 0);
        std::vector<TMessage> messages;
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            for (const TMessage& message : m_received) {
                if (message.uiMsg == kMarkerMessage)
                    return true;
            }
            return false;
        });
        // Copies out what precedes the marker and leaves out the quit request. If the wait ran out
        // there is no marker, and everything received up to then is returned.
        for (TMessage& message : m_received) {
            if (message.uiMsg == kMarkerMessage)
                break;
            if (message.uiMsg != kQuitMessage)
                messages.push_back(std::move(message));
        }
        m_received.clear();
        return messages;
    }

    // Valid after WaitFor; the messages are taken.
    std::vector<TMessage> Take()
    {
        // Does not wait: it returns what has been recorded at this moment, so the caller waits for
        // the expected number first.
        std::lock_guard lock(m_mutex);
        std::vector<TMessage> messages;
        for (TMessage& message : m_received) {
            if (message.uiMsg != kQuitMessage)
                messages.push_back(std::move(message));
        }
        m_received.clear();
        return messages;
    }

    // Tests must not use these two codes for messages of their own: the first ends the window's
    // thread and is never returned, the second is where TakeAll stops.
    static constexpr Platform::UINT kQuitMessage = Platform::WM_APP + 999;
    static constexpr Platform::UINT kMarkerMessage = Platform::WM_APP + 998;

private:
    // Takes no lock itself; the caller must hold m_mutex, as the condition in WaitFor does.
    size_t Count() const
    {
        size_t n = 0;
        for (const TMessage& message : m_received)
            n += message.uiMsg != kQuitMessage ? 1 : 0;
        return n;
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bReady = false;
    // Atomic because End writes it without the mutex while the window's thread is running.
    std::atomic<bool> m_bDestroy {false};
    Platform::HWND m_hWnd = Platform::kNoWindow;
    std::vector<TMessage> m_received;
};

// Installed while it lives; keeps every report it is given.
class CRecordingErrorReportSink : public IErrorReportSink
{
public:
    CRecordingErrorReportSink() { SetErrorReportSink(this); }
    ~CRecordingErrorReportSink() override { SetErrorReportSink(nullptr); }
    // A copy would share the one process-wide slot, and its destructor would empty it while the
    // original was still in use.
    CRecordingErrorReportSink(const CRecordingErrorReportSink&) = delete;
    CRecordingErrorReportSink& operator=(const CRecordingErrorReportSink&) = delete;

    void Send(const TErrorReport& report) override
    {
        // The mutex lets a report arrive on one thread while the test reads on another.
        std::lock_guard lock(m_lock);
        m_reports.push_back(report);
    }
    // Returns a copy, so the caller can go through it while further reports come in.
    std::vector<TErrorReport> GetReports() const
    {
        std::lock_guard lock(m_lock);
        return m_reports;
    }

private:
    mutable std::mutex m_lock;
    std::vector<TErrorReport> m_reports;
};

} // namespace Zeq::Ng
