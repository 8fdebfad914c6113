#pragma once
// Tests only: the loopback service program and headless peers as separate
// processes on this test process's own loopback block, and bounded waits for
// what they print. Peers bind LoopbackAddress(21), (22), ... of the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/TestFolder.h"
#include "testing/integration/ChildProcess.h"
#include "testing/integration/LoopbackPrograms.h"
#include "testing/integration/LoopbackRoles.h"

namespace Zeq::Testing {

using namespace std::chrono_literals;

// The calls' window messages (WM_APP+6) the peers print.
inline constexpr const char* kAddCallToUI = "WM_APP+6 0 ";
inline constexpr const char* kRemoveCallFromUI = "WM_APP+6 1 ";
inline constexpr const char* kConnecting = "WM_APP+6 4 ";
inline constexpr const char* kCleanup = "WM_APP+6 6 ";
inline constexpr const char* kConnected = "WM_APP+6 7 ";
inline constexpr const char* kCallEnded = "WM_APP+6 9 ";
inline constexpr const char* kPresentInboundCall = "WM_APP+6 10 ";
inline constexpr const char* kStartRingback = "WM_APP+6 12 ";
inline constexpr const char* kLocalHeld = "WM_APP+6 15 ";
inline constexpr const char* kRemoteHeld = "WM_APP+6 23 ";

class CLoopbackServiceTest : public ::testing::Test
{
protected:

    // The service's accounts and other options beyond its addresses.
    virtual std::vector<std::string> ServiceOptions() const
    {
        return {"--account", "alice:secret:Alice:bob:4=Friends", "--account", "bob:hunter2:Bob", "--account",
            "carol:pass:Carol"};
    }
    void SetUp() override
    {
        ASSERT_FALSE(LoopbackAddress(1).empty()) << "no loopback block of this process's own";
        StartService();
    }
    // Also starts it again after it ended, on the same addresses and folder.
    void StartService()
    {
        std::vector<std::string> options = ServiceArguments(m_folder / "service");
        for (const std::string& sOption : ServiceOptions())
            options.push_back(sOption);
        ASSERT_TRUE(m_service.Start(kFakeServiceProgram, options));
        ASSERT_GE(m_service.WaitFor("ready"), 0) << Dump(m_service);
    }
    void TearDown() override
    {
        for (auto& pPeer : m_peers)
            pPeer->Stop();
        m_service.Stop();
    }

    CChildProcess& StartPeer(const std::string& sUser, const std::string& sPassword, const std::string& sBind,
        const std::string& sMethod, const char* pszProgram = kPeerProgram, const std::vector<std::string>& more = {})
    {
        // The transport trusts the CA the service made.
        std::string sCa;
        if (const int iCa = m_service.WaitFor("ca ", 0, 1s); iCa >= 0)
            sCa = m_service.Lines()[static_cast<size_t>(iCa)].substr(3);
        m_peers.push_back(std::make_unique<CChildProcess>());
        CChildProcess& peer = *m_peers.back();
        std::vector<std::string> arguments = PeerArguments(sUser, sPassword, sBind, m_folder / sUser, sCa);
        if (!sMethod.empty())
            arguments.push_back(sMethod);
        arguments.insert(arguments.end(), more.begin(), more.end());
        EXPECT_TRUE(peer.Start(pszProgram, arguments));
        EXPECT_GE(peer.WaitFor("ready"), 0) << Dump(peer);
        return peer;
    }

    // The peer logged on over UDP with the public address its NAT detection
    // found, which a direct path needs.
    CChildProcess& LogOn(const std::string& sUser, const std::string& sPassword, const std::string& sBind,
        const char* pszProgram = kPeerProgram)
    {
        CChildProcess& peer = StartPeer(sUser, sPassword, sBind, "-udp", pszProgram);
        peer.Send("logon");
        // A first attempt that fails is tried again after about 30 s.
        EXPECT_GE(ExpectInOrder(peer, {"kernel 2 "}, 0, 75s), 0);
        WaitForPublicAddress(peer);
        return peer;
    }
    // Until the peer's NAT detection has found its public address, which a
    // direct path needs; a detection without an answer is tried again 5,
    // 10, ... s later.
    static void WaitForPublicAddress(CChildProcess& peer)
    {
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < end) {
            const size_t uiFrom = peer.Lines().size();
            peer.Send("nat");
            const int iNat = peer.WaitFor("nat ", uiFrom, 5s);
            ASSERT_GE(iNat, 0) << Dump(peer);
            const std::string sLine = peer.Lines()[static_cast<size_t>(iNat)];
            if (sLine.substr(sLine.rfind(' ') + 1) != "0")
                return;
            std::this_thread::sleep_for(500ms);
        }
        FAIL() << "no public address:\n" << Dump(peer);
    }
    // The client's main window (zd_app_peer) as alice over UDP, offscreen,
    // with the stored account's password sPassword.
    CChildProcess& StartWindow(const std::string& sPassword, std::vector<std::string> more = {})
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The window's sound devices need a voice, though no call is made.
        more.push_back("-in:" + std::string(kSpeechFolder) + "/speech-8k.wav");
        return StartPeer("alice", sPassword, LoopbackAddress(21), "-udp", kAppPeerProgram, more);
    }
    // The window logged on by itself with the stored account.
    CChildProcess& LogOnWindow()
    {
        CChildProcess& window = StartWindow("secret");
        EXPECT_GE(ExpectInOrder(window, {"kernel 3 ", "kernel 2 "}, 0, 75s), 0);
        return window;
    }
    // Each part in a later line than the one before; the last line's index.
    static int ExpectInOrder(CChildProcess& process, const std::vector<std::string>& parts, int iFrom = 0,
        std::chrono::milliseconds timeout = 30s)
    {
        int iLine = iFrom - 1;
        for (const std::string& sPart : parts) {
            iLine = process.WaitFor(sPart, static_cast<size_t>(iLine + 1), timeout);
            if (iLine < 0) {
                ADD_FAILURE() << "no \"" << sPart << "\" in order:\n" << Dump(process);
                return -1;
            }
        }
        return iLine;
    }
    // The window's chat transcript with sUser, a line a message.
    static std::vector<std::string> Transcript(CChildProcess& window, const std::string& sUser)
    {
        const size_t uiFrom = window.Lines().size();
        window.Send("transcript " + sUser);
        const int iEnd = window.WaitFor("transcript end", uiFrom);
        std::vector<std::string> lines;
        const auto all = window.Lines();
        for (size_t i = uiFrom; iEnd >= 0 && i < static_cast<size_t>(iEnd); ++i)
            if (all[i].starts_with("transcript "))
                lines.push_back(all[i].substr(11));
        return lines;
    }
    // The bytes of the first file named sFile in sUser's folders; empty when
    // there is none.
    std::string FileOf(const std::string& sUser, const std::string& sFile) const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder.Path() + "/" + sUser))
            if (entry.path().filename() == sFile) {
                std::ifstream file(entry.path(), std::ios::binary);
                return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            }
        return "";
    }
    // Sends the command until its answer (starting as sAnswer's first word)
    // is sAnswer; false when it was not within the time-out.
    static bool AskUntil(CChildProcess& window, const std::string& sCommand, const std::string& sAnswer,
        std::chrono::milliseconds timeout = 30s)
    {
        const std::string sWord = sAnswer.substr(0, sAnswer.find(' ') + 1);
        for (const auto deadline = std::chrono::steady_clock::now() + timeout;
             std::chrono::steady_clock::now() < deadline;) {
            const size_t uiFrom = window.Lines().size();
            window.Send(sCommand);
            const int iLine = window.WaitFor(
                [&](const std::string& sLine) { return sLine.rfind(sWord, 0) == 0; }, uiFrom, 10s);
            if (iLine < 0)
                return false;
            if (window.Lines()[static_cast<size_t>(iLine)].rfind(sAnswer, 0) == 0)
                return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
    // The window programs need no display; a platform given stays in use.
    static void UseOffscreenDisplay()
    {
        const char* pszPlatform = std::getenv("QT_QPA_PLATFORM");
        if (pszPlatform == nullptr || *pszPlatform == '\0')
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Asks the window for a listing (sAsk, ended by a line holding sEnd)
    // until one of its lines holds sLine; that line's index. A loaded
    // machine may answer late: the next round asks again.
    static int WaitForListed(CChildProcess& window, const std::string& sAsk, const std::string& sEnd,
        const std::string& sLine, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            const size_t uiFrom = window.Lines().size();
            window.Send(sAsk);
            const int iEnd = window.WaitFor(sEnd, uiFrom, std::chrono::seconds(5));
            if (iEnd < 0)
                continue;
            for (size_t i = uiFrom; i < static_cast<size_t>(iEnd); ++i) {
                if (window.Lines()[i].find(sLine) != std::string::npos)
                    return static_cast<int>(i);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ADD_FAILURE() << "no line \"" << sLine << "\" after \"" << sAsk << "\":\n" << Dump(window);
        return -1;
    }
    static int Count(CChildProcess& process, const std::string& sPart, size_t uiFrom = 0)
    {
        const auto lines = process.Lines();
        return static_cast<int>(std::count_if(lines.begin() + static_cast<long>(std::min(uiFrom, lines.size())),
            lines.end(), [&](const std::string& s) { return s.find(sPart) != std::string::npos; }));
    }
    static std::string Dump(CChildProcess& process)
    {
        std::string sText;
        for (const std::string& sLine : process.Lines())
            sText += sLine.substr(0, 200) + "\n";
        return sText;
    }

    Platform::CTestFolder m_folder;
    CChildProcess m_service;
    std::vector<std::unique_ptr<CChildProcess>> m_peers;
};

} // namespace Zeq::Testing
