// The bandwidth-test server's messages in any order: the test connects to a
// listener of its own engine, then each piece of the input (up to a zero
// byte; its first byte picks the connection) reaches the test as that
// connection's message. Whatever came, a stop brings the test back to the
// Null state, and every percentage reported lies within 0 to 100.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>

#include "fuzz/FuzzCheck.h"
#include "ui/dialogs/BandwidthTest.h"

namespace {

using Zeq::Ng::CBandwidthTest;
using HConnection = CZeqAsyncSocket::HConnection;

// Keeps the test's connections and their callback, so that messages can be
// handed to the test as the engine hands received frames.
class CFuzzEngine : public CZeqAsyncSocket
{
public:
    // Held while the message is handled: a connection's end waits, as the
    // engine never reports anything after it.
    void Deliver(size_t uiIndex, const std::string& sMessage)
    {
        std::lock_guard lock(m_mutex);
        if (m_connections.empty())
            return;
        const TEventArgs& args = m_connections[uiIndex % m_connections.size()];
        args.pConnectionCallback(args.pConnectionContext, this, eData, 0, args.hConnection, nullptr, 0, nullptr, 0,
            sMessage.c_str(), static_cast<uint32_t>(sMessage.size() + 1), 0, 0, 0);
    }
    size_t Connected()
    {
        std::lock_guard lock(m_mutex);
        return m_connections.size();
    }
    void Forget()
    {
        std::lock_guard lock(m_mutex);
        m_connections.clear();
    }

protected:
    void DispatchEvent(const TEventArgs& args) override
    {
        if (args.pConnectionCallback == nullptr)
            return; // the listener's side
        if (args.uiEvent == eClosed || args.uiEvent == eConnectError) {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_connections, [&](const TEventArgs& kept) { return kept.hConnection == args.hConnection; });
        }
        CZeqAsyncSocket::DispatchEvent(args);
        // Kept once the test has taken the connection.
        if (args.uiEvent == eConnected) {
            std::lock_guard lock(m_mutex);
            m_connections.push_back(args);
        }
    }

private:
    std::mutex m_mutex;
    std::vector<TEventArgs> m_connections;
};

struct TFuzzState
{
    static void OnReport(void*, CBandwidthTest::EResultType eType, CBandwidthTest::TResult result)
    {
        if (eType == CBandwidthTest::UploadProgress || eType == CBandwidthTest::DownloadProgress
            || eType == CBandwidthTest::UploadFinished || eType == CBandwidthTest::DownloadFinished)
            FuzzCheck(result.aiValues[0] >= 0 && result.aiValues[0] <= 100);
    }
    TFuzzState()
    {
        FuzzCheck(engine.StartEx(nullptr, nullptr, 0, 2, -1, false));
        HConnection hListener {};
        const uint32_t uiLoopback = htonl(INADDR_LOOPBACK);
        FuzzCheck(engine.Listen(0, nullptr, 0, hListener, 1, &uiLoopback, &uiPort));
        CBandwidthTest::TSettings settings;
        settings.uiDeadlineMs = 0;
        test.SetSettings(settings);
        FuzzCheck(test.Init(&engine, &TFuzzState::OnReport, this));
    }
    CFuzzEngine engine;
    uint16_t uiPort = 0;
    CBandwidthTest test;
};

// Waits for what the engine's threads bring, with a bound.
template <typename TDone>
bool WaitUntil(TDone done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static TFuzzState& s_state = *new TFuzzState;
    const std::string_view sInput(reinterpret_cast<const char*>(pData), uiSize);
    std::vector<std::string> messages;
    for (size_t uiAt = 0; uiAt < sInput.size();) {
        const size_t uiEnd = std::min(sInput.find('\0', uiAt), sInput.size());
        messages.emplace_back(sInput.substr(uiAt, uiEnd - uiAt));
        uiAt = uiEnd + 1;
    }
    // A configuration that uploads much takes its megabytes through the
    // loopback for every input: too slow to fuzz.
    for (const std::string& sMessage : messages) {
        Zeq::Ng::TBandwidthTestConfig config;
        Zeq::Ng::ReadBandwidthTestConfig(sMessage.empty() ? sMessage : sMessage.substr(1), config);
        if (int64_t(std::max(config.iBurstCount, config.iMinOutstanding)) * config.iMessageSize > 256 * 1024
            || config.iConnectionCount > 4)
            return 0;
    }
    s_state.engine.Forget();
    s_state.test.Start("127.0.0.1", s_state.uiPort);
    FuzzCheck(WaitUntil([] { return s_state.engine.Connected() > 0 || s_state.test.IsIdle(); }));
    for (const std::string& sMessage : messages) {
        if (s_state.test.IsIdle())
            break;
        if (!sMessage.empty() && sMessage.size() > 1)
            s_state.engine.Deliver(static_cast<uint8_t>(sMessage[0]), sMessage.substr(1));
    }
    s_state.test.Stop();
    FuzzCheck(WaitUntil([] { return s_state.test.IsIdle(); }));
    return 0;
}
