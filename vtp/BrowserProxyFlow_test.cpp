#include "vtp/BrowserProxyControl.h"

#include "framework/core/FrameworkLock.h"
#include "framework/net/TestLoopback.h"
#include "util/base64/Base64.h"
#include "vtp/ApplicationTimers.h"
#include "vtp/TcpSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace Zav {
namespace {

using InternetExplorerProxy::CBrowserProxyControl;
using Zeq::Platform::CRecursiveMutexGuard;
using TcpSession::TTcpProxyConnection;

// Hosts behind the service's TCP proxy: connections open when the test says
// (or at once), an echoing host sends back what is written, and every
// notification comes from a thread of its own under the framework lock, as
// the real sessions' do. With bHoldUnsent the service takes nothing: what is
// written waits in the client (counted as unsent) until ReleaseUnsent.
class CFakeHosts : public TcpSession::ITcpConnector
{
public:
    CFakeHosts(Zeq::Platform::CRecursiveMutex& mutex, bool bConnectAtOnce, bool bEcho, bool bHoldUnsent = false)
        : m_mutex(mutex)
        , m_bConnectAtOnce(bConnectAtOnce)
        , m_bEcho(bEcho)
        , m_bHoldUnsent(bHoldUnsent)
        , m_thread([this] { Deliver(); })
    {
    }
    ~CFakeHosts()
    {
        {
            std::lock_guard lock(m_lock);
            m_bStop = true;
            m_changed.notify_all();
        }
        m_thread.join();
        for (TTcpProxyConnection* pConnection : m_open) {
            delete pConnection;
        }
    }

    bool Connect(const std::string&, int, void* pCookie, TcpSession::ITcpSession* pListener,
        TTcpProxyConnection** ppConnection, std::string&) override
    {
        std::lock_guard lock(m_lock);
        *ppConnection = new TTcpProxyConnection {pCookie, pListener, nullptr};
        m_open.insert(*ppConnection);
        m_pLatest = *ppConnection;
        if (m_bConnectAtOnce) {
            Queue({TEvent::Connected, *ppConnection, {}});
        }
        return true;
    }
    void Write(TTcpProxyConnection* pConnection, const uint8_t* pData, unsigned uiLength) override
    {
        std::lock_guard lock(m_lock);
        m_sWritten.append(reinterpret_cast<const char*>(pData), uiLength);
        if (m_bHoldUnsent) {
            m_uiUnsent += uiLength;
            m_uiMostUnsent = std::max(m_uiMostUnsent, m_uiUnsent);
        }
        if (m_bEcho) {
            Queue({TEvent::Data, pConnection, std::string(reinterpret_cast<const char*>(pData), uiLength)});
            m_uiMostUnechoed = std::max(m_uiMostUnechoed, m_sWritten.size() - m_uiEchoed);
        }
        m_changed.notify_all();
    }
    size_t GetUnsentBytes(TTcpProxyConnection*) override
    {
        std::lock_guard lock(m_lock);
        return m_uiUnsent;
    }
    void Close(TTcpProxyConnection* pConnection) override
    {
        std::lock_guard lock(m_lock);
        ++m_uiCloses;
        Queue({TEvent::Closed, pConnection, {}});
        m_changed.notify_all();
    }

    // The service reads again: what waited goes out, and so does all after it.
    void ReleaseUnsent()
    {
        std::lock_guard lock(m_lock);
        m_bHoldUnsent = false;
        m_uiUnsent = 0;
    }
    size_t MostUnsent()
    {
        std::lock_guard lock(m_lock);
        return m_uiMostUnsent;
    }
    // After each echo the proxy's held bytes are sampled.
    void Watch(CBrowserProxyControl& control)
    {
        std::lock_guard lock(m_lock);
        m_pWatched = &control;
    }
    size_t MostHeld()
    {
        std::lock_guard lock(m_lock);
        return m_uiMostHeld;
    }
    // The most written to the echoing host and not echoed yet.
    size_t MostUnechoed()
    {
        std::lock_guard lock(m_lock);
        return m_uiMostUnechoed;
    }

    void ConnectLatest()
    {
        std::lock_guard lock(m_lock);
        Queue({TEvent::Connected, m_pLatest, {}});
    }
    // Waits until what was written to the hosts satisfies bDone.
    bool WaitForWritten(const std::function<bool(const std::string&)>& bDone)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return bDone(m_sWritten); });
    }
    bool WaitForClose()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_uiCloses > 0; });
    }
    std::string Written()
    {
        std::lock_guard lock(m_lock);
        return m_sWritten;
    }
    // The latest connection's host sends pieces until the proxy closes it or
    // uiBytes went; returns the most the proxy held after a piece.
    size_t SendFromHost(CBrowserProxyControl& control, size_t uiBytes)
    {
        const std::string sPiece(64 * 1024, 'h');
        size_t uiMostHeld = 0;
        for (size_t uiSent = 0; uiSent < uiBytes; uiSent += sPiece.size()) {
            const CRecursiveMutexGuard guard(m_mutex);
            TTcpProxyConnection* pConnection = nullptr;
            {
                std::lock_guard lock(m_lock);
                if (m_uiCloses > 0) {
                    break;
                }
                pConnection = m_pLatest;
            }
            pConnection->pListener->OnData(pConnection, pConnection->pCookie,
                reinterpret_cast<const uint8_t*>(sPiece.data()), static_cast<unsigned>(sPiece.size()));
            uiMostHeld = std::max(uiMostHeld, control.GetHeldBytes());
        }
        return uiMostHeld;
    }

private:
    struct TEvent
    {
        enum EKind { Connected, Data, Closed } eKind;
        TTcpProxyConnection* pConnection;
        std::string sData;
    };
    void Queue(TEvent event)
    {
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }
    void Deliver()
    {
        for (;;) {
            TEvent event;
            {
                std::unique_lock lock(m_lock);
                m_changed.wait(lock, [&] { return m_bStop || !m_events.empty(); });
                if (m_bStop) {
                    return;
                }
                event = std::move(m_events.front());
                m_events.pop_front();
            }
            const CRecursiveMutexGuard guard(m_mutex);
            TTcpProxyConnection* pConnection = event.pConnection;
            {
                std::lock_guard lock(m_lock);
                if (m_open.count(pConnection) == 0) {
                    continue;
                }
                if (event.eKind == TEvent::Closed) {
                    m_open.erase(pConnection);
                    if (m_pLatest == pConnection) {
                        m_pLatest = nullptr;
                    }
                }
            }
            if (event.eKind == TEvent::Connected) {
                pConnection->pListener->OnConnected(pConnection, pConnection->pCookie);
            } else if (event.eKind == TEvent::Data) {
                pConnection->pListener->OnData(pConnection, pConnection->pCookie,
                    reinterpret_cast<const uint8_t*>(event.sData.data()), static_cast<unsigned>(event.sData.size()));
                std::lock_guard lock(m_lock);
                m_uiEchoed += event.sData.size();
                if (m_pWatched != nullptr) {
                    m_uiMostHeld = std::max(m_uiMostHeld, m_pWatched->GetHeldBytes());
                }
            } else {
                pConnection->pListener->OnClosed(pConnection, pConnection->pCookie, 0, "Closed");
                delete pConnection;
            }
        }
    }

    Zeq::Platform::CRecursiveMutex& m_mutex;
    const bool m_bConnectAtOnce;
    const bool m_bEcho;
    bool m_bHoldUnsent;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<TEvent> m_events;
    std::set<TTcpProxyConnection*> m_open;
    TTcpProxyConnection* m_pLatest = nullptr;
    std::string m_sWritten;
    size_t m_uiCloses = 0;
    size_t m_uiUnsent = 0;
    size_t m_uiMostUnsent = 0;
    size_t m_uiEchoed = 0;
    size_t m_uiMostUnechoed = 0;
    CBrowserProxyControl* m_pWatched = nullptr;
    size_t m_uiMostHeld = 0;
    bool m_bStop = false;
    std::thread m_thread;
};

class CNoSetting : public InternetExplorerProxy::IBrowserProxySetting
{
public:
    void UseProxy(const std::string&, int, const std::string&) override { }
    void UseNoProxy() override { }
};

std::string Body(size_t uiSize)
{
    std::string sBody(uiSize, '\0');
    for (size_t i = 0; i < uiSize; ++i) {
        sBody[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    }
    return sBody;
}

class BrowserProxyFlow : public ::testing::Test
{
protected:
    void Start(bool bConnectAtOnce, bool bEcho, bool bHoldUnsent = false)
    {
        m_pHosts = std::make_unique<CFakeHosts>(m_mutex, bConnectAtOnce, bEcho, bHoldUnsent);
        ASSERT_TRUE(m_timers.Start(m_mutex));
        const CRecursiveMutexGuard guard(m_mutex);
        m_control.Init(m_mutex, &m_setting, m_pHosts.get(), &m_timers);
        ASSERT_TRUE(m_control.Enable());
        m_fd = Zeq::Ng::Net::Test::ConnectLoopback(static_cast<uint16_t>(m_control.GetPort()));
        ASSERT_GE(m_fd, 0);
    }
    void TearDown() override
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
        {
            const CRecursiveMutexGuard guard(m_mutex);
            m_control.Shutdown();
        }
        m_timers.Stop();
        m_pHosts.reset();
    }
    std::string Head(const std::string& sMethod, const std::string& sPath, const std::string& sMore = {})
    {
        return sMethod + " http://127.0.0.21" + sPath + " HTTP/1.1\r\nHost: 127.0.0.21\r\nProxy-Authorization: Basic "
            + Zeq::Ng::Base64Encode("zd:" + m_control.GetToken()) + "\r\n" + sMore + "\r\n";
    }
    size_t HeldBytes()
    {
        const CRecursiveMutexGuard guard(m_mutex);
        return m_control.GetHeldBytes();
    }

    Zeq::Platform::CRecursiveMutex& m_mutex = Zeq::Ng::Synchronization::CSynchronization::GetMutex();
    CNoSetting m_setting;
    Os::CApplicationTimers m_timers;
    std::unique_ptr<CFakeHosts> m_pHosts;
    CBrowserProxyControl m_control;
    int m_fd = -1;
};

// Beyond a cap the proxy takes at most the read that crossed it and the one
// under way when the reads paused.
constexpr size_t kSlack = 2 * CZeqAsyncSocket::kReadSize;

// An upload larger than the bytes held for a connecting session is held
// back, not refused; so is the next request on the connection. Once the
// session is up all of both goes on, in order.
TEST_F(BrowserProxyFlow, AnUploadFasterThanItsSessionIsHeldBackAndLosesNothing)
{
    Start(false, false);
    const std::string sBody = Body(CBrowserProxyControl::kMaxPendingBytes + 16 * 1024 * 1024);
    const std::string sAll = Head("POST", "/up", "Content-Length: " + std::to_string(sBody.size()) + "\r\n") + sBody
        + Head("GET", "/next");
    const size_t uiSent = Zeq::Ng::Net::Test::SendUntilHeldBack(
        m_fd, sAll, [&] { return HeldBytes() >= CBrowserProxyControl::kMaxPendingBytes; });
    ASSERT_LT(uiSent, sAll.size()) << "the proxy took everything while its session was connecting";
    EXPECT_GE(HeldBytes(), CBrowserProxyControl::kMaxPendingBytes);
    EXPECT_LE(HeldBytes(), CBrowserProxyControl::kMaxPendingBytes + kSlack);
    char c = 0;
    EXPECT_EQ(recv(m_fd, &c, 1, MSG_DONTWAIT), -1) << "the browser was answered";

    m_pHosts->ConnectLatest();
    ASSERT_TRUE(Zeq::Ng::Net::Test::SendAll(m_fd, sAll.substr(uiSent)));
    const std::string sNext = "GET /next HTTP/1.1\r\n";
    ASSERT_TRUE(m_pHosts->WaitForWritten([&](const std::string& sWritten) {
        const size_t uiNext = sWritten.find(sNext);
        return uiNext != std::string::npos && sWritten.find("\r\n\r\n", uiNext) != std::string::npos;
    })) << m_pHosts->Written().size() << " bytes went on";
    const std::string sWritten = m_pHosts->Written();
    const size_t uiBodyAt = sWritten.find("\r\n\r\n") + 4;
    ASSERT_EQ(sWritten.rfind("POST /up HTTP/1.1\r\n", 0), 0u);
    EXPECT_TRUE(sWritten.compare(uiBodyAt, sBody.size(), sBody) == 0) << "the body changed on the way";
    EXPECT_EQ(sWritten.find(sNext), uiBodyAt + sBody.size());
    EXPECT_EQ(HeldBytes(), 0u);
}

// A browser that leaves an echo unread is held back once the echo waiting
// for it reaches the cap; when it reads, everything comes, byte for byte.
TEST_F(BrowserProxyFlow, AnEchoTheBrowserLeavesUnreadHoldsItsUploadBack)
{
    Start(true, true);
    m_pHosts->Watch(m_control);
    const std::string sBody = Body(4 * CBrowserProxyControl::kMaxQueuedBytes);
    const std::string sAll
        = Head("POST", "/echo", "Content-Length: " + std::to_string(sBody.size()) + "\r\n") + sBody;
    const size_t uiSent = Zeq::Ng::Net::Test::SendUntilHeldBack(
        m_fd, sAll, [&] { return HeldBytes() >= CBrowserProxyControl::kMaxQueuedBytes; });
    ASSERT_LT(uiSent, sAll.size()) << "the proxy queued the whole echo";
    // The echo of what the host had not echoed yet when the reads paused
    // still comes: that much may go past the cap, and no more.
    const size_t uiUnechoed = m_pHosts->MostUnechoed();
    EXPECT_LE(m_pHosts->MostHeld(), CBrowserProxyControl::kMaxQueuedBytes + uiUnechoed + kSlack)
        << "with at most " << uiUnechoed << " bytes on their way back";

    std::string sEcho;
    std::thread reader([&] {
        char buffer[65536];
        while (sEcho.size() < sBody.size() || sEcho.compare(sEcho.size() - sBody.size(), sBody.size(), sBody) != 0) {
            if (!Zeq::Ng::Net::Test::WaitReadable(m_fd, 60000)) {
                return;
            }
            const ssize_t iRead = recv(m_fd, buffer, sizeof(buffer), 0);
            if (iRead <= 0) {
                return;
            }
            sEcho.append(buffer, static_cast<size_t>(iRead));
        }
    });
    EXPECT_TRUE(Zeq::Ng::Net::Test::SendAll(m_fd, sAll.substr(uiSent)));
    reader.join();
    EXPECT_TRUE(sEcho == m_pHosts->Written()) << sEcho.size() << " bytes came back";
}

// A host cannot be paused: one that sends far more than the browser reads
// ends the browser's connection before the proxy holds more than the cap.
TEST_F(BrowserProxyFlow, AHostSendingFarMoreThanTheBrowserReadsLosesTheConnection)
{
    Start(true, false);
    ASSERT_TRUE(Zeq::Ng::Net::Test::SendAll(m_fd, Head("GET", "/big")));
    ASSERT_TRUE(m_pHosts->WaitForWritten([](const std::string& sWritten) { return !sWritten.empty(); }));
    const size_t uiCap = CBrowserProxyControl::kMaxUnreadFactor * CBrowserProxyControl::kMaxQueuedBytes;
    const size_t uiMostHeld = m_pHosts->SendFromHost(m_control, uiCap + CBrowserProxyControl::kMaxQueuedBytes);
    EXPECT_LE(uiMostHeld, uiCap);
    EXPECT_TRUE(m_pHosts->WaitForClose());
    EXPECT_TRUE(Zeq::Ng::Net::Test::WaitForClose(m_fd));
}

// The service confirms no write, so what waits in the client to go to it is
// the measure: a browser uploading faster than the service takes it is held
// back once that reaches its cap, and goes on, losing nothing, when the
// service reads again.
TEST_F(BrowserProxyFlow, AnUploadFasterThanTheServiceTakesItIsHeldBack)
{
    Start(true, false, true);
    // The session is up before the upload, so its bytes go straight on.
    const std::string sFirst = Head("GET", "/first");
    ASSERT_TRUE(Zeq::Ng::Net::Test::SendAll(m_fd, sFirst));
    ASSERT_TRUE(m_pHosts->WaitForWritten([](const std::string& sWritten) { return !sWritten.empty(); }));
    const std::string sBody = Body(32 * 1024 * 1024);
    const std::string sUpload = Head("POST", "/up", "Content-Length: " + std::to_string(sBody.size()) + "\r\n") + sBody;
    const size_t uiSent = Zeq::Ng::Net::Test::SendUntilHeldBack(m_fd, sUpload, [&] {
        return m_pHosts->GetUnsentBytes(nullptr) >= CBrowserProxyControl::kMaxUnsentBytes;
    });
    ASSERT_LT(uiSent, sUpload.size()) << "the proxy wrote everything toward a service that takes nothing";
    EXPECT_LE(m_pHosts->MostUnsent(), CBrowserProxyControl::kMaxUnsentBytes + kSlack);
    EXPECT_EQ(HeldBytes(), 0u);

    m_pHosts->ReleaseUnsent();
    ASSERT_TRUE(Zeq::Ng::Net::Test::SendAll(m_fd, sUpload.substr(uiSent)));
    ASSERT_TRUE(m_pHosts->WaitForWritten([&](const std::string& sWritten) {
        return sWritten.size() >= sBody.size() && sWritten.compare(sWritten.size() - sBody.size(), sBody.size(), sBody) == 0;
    })) << m_pHosts->Written().size() << " bytes went on";
    const std::string sWritten = m_pHosts->Written();
    const size_t uiUpload = sWritten.find("POST /up HTTP/1.1\r\n");
    ASSERT_NE(uiUpload, std::string::npos);
    EXPECT_EQ(sWritten.find("\r\n\r\n", uiUpload) + 4, sWritten.size() - sBody.size());
}

} // namespace
} // namespace Zav
