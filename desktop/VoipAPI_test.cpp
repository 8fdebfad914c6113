#include "desktop/VoipAPI.h"

#include "desktop/VoipApiCli.h"
#include "desktop/VoipApiClient.h"
#include "desktop/VoipApiTesting.h"

#include "platform/TestFolder.h"
#include "platform/TestThreads.h"
#include "platform/TickSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

using VoipApi::CVoipApiClient;
using VoipApi::TVoipApiPacket;

constexpr uint32_t kWaitMs = 10000;
// A socket shows writable again only once its reader drained most of it: a
// reader on a loaded machine needs the service's own bound to keep up.
constexpr uint32_t kSendBoundMs = VoipAPI::kSendBoundMs;
// Short, so that every test also sends through transmit threads that ended
// idle and started again.
constexpr uint32_t kTransmitIdleEndMs = 100;

struct TReceived
{
    uint32_t uiType;
    uint32_t uiHandle;
    uint32_t uiParam;
    std::string sData;
    bool operator==(const TReceived&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TReceived& r)
{
    return out << "{" << r.uiType << ", " << r.uiHandle << ", " << r.uiParam << ", \"" << r.sData << "\"}";
}

TReceived Attach(uint32_t uiHandle, uint32_t uiParam)
{
    return {VoipApi::eVoipApiAttach, uiHandle, uiParam, {}};
}

// A reply or notification as the service sends it: the text and its NUL.
TReceived Text(uint32_t uiDwData, const std::string& sText)
{
    return {VoipApi::eVoipApiCopyData, VoipApi::kVoipApiServiceHandle, uiDwData, VoipApi::WithNul(sText)};
}

// The service on its own runtime folder, the test clock and fake callbacks.
class VoipApiService : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.UseForXdgFolders();
        callbacks.own.status = 3;
        std::string sError;
        ASSERT_TRUE(service.Start(false, callbacks, sError)) << sError;
    }

    // A connected client that has read the start attach.
    std::unique_ptr<CVoipApiClient> Connect()
    {
        auto pClient = std::make_unique<CVoipApiClient>();
        std::string sError;
        EXPECT_TRUE(pClient->Connect(service.GetSocketPath(), sError)) << sError;
        EXPECT_EQ(Next(*pClient), Attach(0, 32769));
        return pClient;
    }
    // A connected client that has discovered and read the attach reply.
    std::unique_ptr<CVoipApiClient> Attached()
    {
        auto pClient = Connect();
        pClient->Discover();
        EXPECT_EQ(Next(*pClient), Attach(1, 0));
        return pClient;
    }

    static TReceived Next(CVoipApiClient& client)
    {
        TVoipApiPacket packet;
        if (!client.Receive(packet, kWaitMs))
            return {0, 0, 0, "nothing"};
        return {packet.uiType, packet.uiHandle, packet.uiParam, packet.sData};
    }

    // Moves the test clock and lets the service act on its timers.
    void Advance(uint64_t uiMs)
    {
        clock.Advance(uiMs);
        service.HandleExpiredTimers();
    }

    // Waits until the fake callbacks logged the entry.
    bool WaitForLog(const std::string& sEntry)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const std::string& sLogged : callbacks.TakeLog()) {
                if (sLogged == sEntry)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    Platform::CTestFolder folder;
    Platform::CTestTickSource clock {0};
    Platform::CScopedTickSource installed {clock};
    VoipApi::CFakeCallbacks callbacks;
    VoipAPI service {kSendBoundMs, kTransmitIdleEndMs};
};

// True once no transmit thread runs, within the wait bound.
bool WaitUntilNoTransmitThread()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Platform::CountThreadsNamed("VoipAPI Transmi") != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(VoipApiService, TheTransmitThreadRunsOnlyWhileThereIsSomethingToSend)
{
    EXPECT_EQ(Platform::CountThreadsNamed("VoipAPI Transmi"), 0) << "a transmit thread runs before anything was sent";
    auto pClient = Attached();
    for (int iRound = 0; iRound < 2; ++iRound) {
        pClient->SendCommand(3, "PING");
        EXPECT_EQ(Next(*pClient), Text(3, "PONG")) << "round " << iRound;
        EXPECT_TRUE(WaitUntilNoTransmitThread()) << "the transmit thread still idles, round " << iRound;
    }
}

TEST_F(VoipApiService, AttachHandshakeAndTheStatusPushOfTheFirstSecond)
{
    auto pFirst = Attached(); // the first Discover after start: one attach
    auto pSecond = Attached();
    Advance(1000);
    EXPECT_EQ(Next(*pFirst), Text(0, "USERSTATUS ONLINE"));
    EXPECT_EQ(Next(*pSecond), Text(0, "USERSTATUS ONLINE"));

    auto pLate = Attached();
    Advance(5000);
    pLate->SendCommand(3, "PING");
    EXPECT_EQ(Next(*pLate), Text(3, "PONG")); // no status for a late Discover

    // After a close, Discover brings both attaches and a new push.
    pLate->SendClose();
    pLate->Discover();
    EXPECT_EQ(Next(*pLate), Attach(1, 0));
    EXPECT_EQ(Next(*pLate), Attach(2, 4));
    pFirst->Discover();
    EXPECT_EQ(Next(*pFirst), Attach(1, 0));
    callbacks.own.status = 4;
    Advance(1000);
    for (CVoipApiClient* pClient : {pFirst.get(), pSecond.get(), pLate.get()})
        EXPECT_EQ(Next(*pClient), Text(0, "USERSTATUS AWAY"));
}

TEST_F(VoipApiService, ASilentClientExpiresAndItsConnectionIsClosed)
{
    auto pClient = Attached();
    Advance(1000);
    EXPECT_EQ(Next(*pClient), Text(0, "USERSTATUS ONLINE"));
    Advance(58999);
    pClient->SendCommand(7, "PING"); // a command keeps it attached
    EXPECT_EQ(Next(*pClient), Text(7, "PONG"));
    Advance(59999);
    service.NotifyDialText("still attached");
    EXPECT_EQ(Next(*pClient), Text(0, "DIALTEXT still attached"));
    Advance(1);
    service.NotifyDialText("not for the expired");
    pClient->SendCommand(8, "PING"); // too late: nobody answers
    EXPECT_EQ(Next(*pClient), (TReceived {0, 0, 0, "nothing"})) << "the connection ended";
}

TEST_F(VoipApiService, SilentConnectionsDoNotLockOthersOutForGood)
{
    std::vector<std::unique_ptr<CVoipApiClient>> silent;
    for (size_t i = 0; i < VoipAPI::kMaxConnections; ++i)
        silent.push_back(Connect());
    Advance(60000);
    for (const auto& pClient : silent)
        EXPECT_EQ(Next(*pClient), (TReceived {0, 0, 0, "nothing"}));
    auto pNext = Attached();
    pNext->SendCommand(1, "PING");
    EXPECT_EQ(Next(*pNext), Text(1, "PONG"));
}

TEST_F(VoipApiService, CommandsEndAtTheirFirstNulAndRepliesCarryTheirDwData)
{
    auto pClient = Attached();
    pClient->SendCommand(1, "PING");
    pClient->SendCommand(2, std::string("PING\0", 5));
    pClient->SendCommand(0xFFFFFFFFu, std::string("VERSION\0PING", 12));
    EXPECT_EQ(Next(*pClient), Text(1, "PONG"));
    EXPECT_EQ(Next(*pClient), Text(2, "PONG"));
    EXPECT_EQ(Next(*pClient), Text(0xFFFFFFFFu, "VERSION 1.5"));

    // Packets that do not decode are ignored; the connection stays.
    pClient->SendRaw(std::string(15, '\0'));
    pClient->SendRaw(VoipApi::EncodePacket(9, 0, 0, "PING"));
    std::string sLying = VoipApi::EncodePacket(VoipApi::eVoipApiCopyData, 0, 4, "PING");
    sLying[12] = 9;
    pClient->SendRaw(sLying);
    pClient->SendRaw(std::string(VoipApi::kVoipApiMaxPacketSize + 1, '\3'));
    pClient->SendCommand(5, "PING");
    EXPECT_EQ(Next(*pClient), Text(5, "PONG"));
}

TEST_F(VoipApiService, ProtocolIsPerClient)
{
    auto pOld = Attached();
    auto pNew = Attached();
    pOld->SendCommand(1, "PROTOCOL 5");
    EXPECT_EQ(Next(*pOld), Text(1, "PROTOCOL 5"));
    service.NotifyAudioDevices("Mic", "Phones", true);
    EXPECT_EQ(Next(*pOld), Text(0, "AUDIO_IN Mic"));
    EXPECT_EQ(Next(*pOld), Text(0, "AUDIO_OUT Phones"));
    EXPECT_EQ(Next(*pNew), Text(0, "AUDIO_IN_SP Mic"));
    EXPECT_EQ(Next(*pNew), Text(0, "AUDIO_OUT_SP Phones"));
}

TEST_F(VoipApiService, PauseDropsEverythingForFiveSeconds)
{
    auto pClient = Attached();
    service.PauseTransmission();
    service.NotifyDialText("dropped");
    pClient->SendCommand(1, "GET AUDIO_IN");
    pClient->SendCommand(2, "GET AUDIO_OUT");
    // The second command reached the main window, so the first one's reply
    // was made while paused.
    ASSERT_TRUE(WaitForLog("AudioDevice 4"));
    Advance(4999);
    service.NotifyDialText("dropped too");
    Advance(1);
    pClient->SendCommand(3, "PING");
    TReceived received = Next(*pClient);
    if (received.uiParam == 2)
        received = Next(*pClient);
    EXPECT_EQ(received, Text(3, "PONG"));
}

TEST_F(VoipApiService, AClientThatDoesNotReadIsDroppedAndTheOthersGetEveryNotificationInOrder)
{
    // A few large ones, and more than a client's own queue once held.
    const struct
    {
        int nCount;
        size_t uiSize;
    } kCases[] = {{20, 60000}, {2000, 1000}};
    for (const auto& c : kCases) {
        auto pStuck = Attached();
        auto pReader = Attached();
        const std::string sPadding(c.uiSize, 'p');
        // The reader reads while the notifications are made, as a client
        // does: one that stops reading for the send bound is dropped too.
        std::thread notifier([&] {
            for (int i = 0; i < c.nCount; ++i)
                service.NotifyDialText(std::to_string(i) + " " + sPadding);
        });
        int nInOrder = 0;
        while (nInOrder < c.nCount && Next(*pReader) == Text(0, "DIALTEXT " + std::to_string(nInOrder) + " " + sPadding))
            ++nInOrder;
        notifier.join();
        ASSERT_EQ(nInOrder, c.nCount) << c.nCount;
        // The stuck client finds what fitted into its socket, then the end.
        int nReceived = 0;
        TVoipApiPacket packet;
        while (pStuck->Receive(packet, kWaitMs))
            ++nReceived;
        EXPECT_LT(nReceived, c.nCount);
    }
}

TEST_F(VoipApiService, StopWithQueuedMessagesJoinsAndFreesThem)
{
    auto pStuck = Attached();
    const std::string sLarge(60000, 'y');
    for (int i = 0; i < 20; ++i)
        service.NotifyDialText(sLarge);
    pStuck->SendCommand(1, "PING");
    service.Stop();
    struct stat gone {};
    EXPECT_NE(stat(service.GetSocketPath().c_str(), &gone), 0);
    std::string sError;
    ASSERT_TRUE(service.Start(false, callbacks, sError)) << sError;
    auto pAgain = Connect();
    pAgain->Discover(); // a stopped service greets anew
    EXPECT_EQ(Next(*pAgain), Attach(1, 0));
    EXPECT_EQ(Next(*pAgain), Attach(2, 4));
}

TEST_F(VoipApiService, ThirtyTwoConnectionsAtMostAndAnEndFreesOne)
{
    std::vector<std::unique_ptr<CVoipApiClient>> clients;
    for (size_t i = 0; i < VoipAPI::kMaxConnections; ++i)
        clients.push_back(Connect());
    CVoipApiClient refused;
    std::string sError;
    ASSERT_TRUE(refused.Connect(service.GetSocketPath(), sError)) << sError;
    TVoipApiPacket packet;
    EXPECT_FALSE(refused.Receive(packet, kWaitMs)); // closed without a greeting

    clients.front()->Disconnect();
    auto pNext = std::make_unique<CVoipApiClient>();
    // The end of a connection is seen in the message thread's own time.
    bool bGreeted = false;
    for (int nTry = 0; nTry < 100 && !bGreeted; ++nTry) {
        ASSERT_TRUE(pNext->Connect(service.GetSocketPath(), sError)) << sError;
        bGreeted = pNext->Receive(packet, kWaitMs);
    }
    ASSERT_TRUE(bGreeted);
    EXPECT_EQ(TReceived({packet.uiType, packet.uiHandle, packet.uiParam, packet.sData}), Attach(0, 32769));
}

TEST_F(VoipApiService, TheAlternativeNamesChangeOnlyTheSocketName)
{
    const std::string sDefault = service.GetSocketPath();
    EXPECT_EQ(sDefault, folder.Path() + "/runtime/ZeriDarevo/ZeriDarevoWindowClass");
    service.Stop();
    std::string sError;
    ASSERT_TRUE(service.Start(true, callbacks, sError)) << sError;
    EXPECT_EQ(service.GetSocketPath(), folder.Path() + "/runtime/ZeriDarevo/SkypeWindowClass");
    auto pClient = Connect();
    pClient->Discover();
    EXPECT_EQ(Next(*pClient), Attach(1, 0));
    EXPECT_EQ(Next(*pClient), Attach(2, 4));
    pClient->SendCommand(4, "PING");
    EXPECT_EQ(Next(*pClient), Text(4, "PONG"));
}

TEST_F(VoipApiService, ASecondServiceOnTheSameSocketIsRefused)
{
    VoipAPI second;
    std::string sError;
    EXPECT_FALSE(second.Start(false, callbacks, sError));
    EXPECT_NE(sError.find("another command service"), std::string::npos) << sError;
    auto pClient = Attached();
    pClient->SendCommand(1, "PING");
    EXPECT_EQ(Next(*pClient), Text(1, "PONG"));
}

TEST_F(VoipApiService, APeerOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // Open the way on the file system, so that only the peer check stands.
    const std::string sPath = service.GetSocketPath();
    ASSERT_EQ(chmod(sPath.substr(0, sPath.rfind('/')).c_str(), 0711), 0);
    ASSERT_EQ(chmod((folder.Path() + "/runtime").c_str(), 0711), 0);
    ASSERT_EQ(chmod(folder.Path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(sPath.c_str(), 0666), 0);
    // The child makes no allocation: another thread may hold the
    // allocator's lock at the fork.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, sPath.c_str(), sPath.size() + 1);
    const std::string sDiscover = VoipApi::EncodePacket(VoipApi::eVoipApiDiscover, 0, 0, {});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit 0: connected and then closed without a single packet.
        if (setuid(65534) != 0)
            _exit(3);
        const int iSocket = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (iSocket < 0 || connect(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            _exit(4);
        send(iSocket, sDiscover.data(), sDiscover.size(), MSG_NOSIGNAL);
        char buffer[64];
        const ssize_t nRead = recv(iSocket, buffer, sizeof(buffer), 0);
        _exit(nRead <= 0 ? 0 : 1);
    }
    int iStatus = 0;
    ASSERT_EQ(waitpid(child, &iStatus, 0), child);
    EXPECT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
}

// The same service with a client gate: programs are served once approved.
class VoipApiGatedService : public VoipApiService
{
protected:
    void SetUp() override
    {
        VoipApiService::SetUp();
        service.Stop();
        std::string sError;
        ASSERT_TRUE(service.Start(false, callbacks, sError, &gate)) << sError;
        ASSERT_TRUE(VoipApi::GetProcessExecutable(getpid(), sOwnExecutable));
    }
    void TearDown() override { service.Stop(); }

    VoipApi::CFakeClientGate gate;
    std::string sOwnExecutable;
};

TEST_F(VoipApiGatedService, AnUnapprovedProgramIsAskedOnceAndRefusedUntilTheUserSaysYes)
{
    auto pClient = Attached(); // the service answers, but does not attach it
    EXPECT_EQ(gate.TakeAsked(), std::vector<std::string> {sOwnExecutable});
    Advance(1000); // no status push was armed for it

    pClient->SendCommand(1, "PING");
    EXPECT_EQ(Next(*pClient), Text(1, VoipApi::kNotApprovedReply)); // nothing came before it
    pClient->SendCommand(2, "CALL ann");
    EXPECT_EQ(Next(*pClient), Text(2, VoipApi::kNotApprovedReply));
    EXPECT_TRUE(callbacks.TakeLog().empty());
    EXPECT_TRUE(gate.TakeAsked().empty()); // asked once per connection
    Advance(1000);

    gate.Approve(sOwnExecutable);
    pClient->SendCommand(3, "CALL ann");
    EXPECT_EQ(Next(*pClient), Text(3, "CALL 7 STATUS ROUTING"));
    bool bPlaced = false;
    for (const std::string& sLogged : callbacks.TakeLog())
        bPlaced = bPlaced || sLogged.rfind("PlaceCall", 0) == 0;
    EXPECT_TRUE(bPlaced);
    Advance(1000); // the command attached it
    EXPECT_EQ(Next(*pClient), Text(0, "USERSTATUS ONLINE"));
    // The main window's attach was kept for the first approved Discover.
    pClient->Discover();
    EXPECT_EQ(Next(*pClient), Attach(1, 0));
    EXPECT_EQ(Next(*pClient), Attach(2, 4));
}

TEST_F(VoipApiGatedService, RefusedCommandsDoNotKeepAnUnapprovedProgramsSlots)
{
    std::vector<std::unique_ptr<CVoipApiClient>> unapproved;
    for (size_t i = 0; i < VoipAPI::kMaxConnections; ++i)
        unapproved.push_back(Connect());
    for (const uint32_t uiRound : {1u, 2u}) {
        Advance(25000);
        for (const auto& pClient : unapproved) {
            pClient->SendCommand(uiRound, "PING");
            EXPECT_EQ(Next(*pClient), Text(uiRound, VoipApi::kNotApprovedReply));
        }
    }
    // A minute after they came, they are gone, however often they spoke.
    Advance(10000);
    for (const auto& pClient : unapproved) {
        pClient->SendCommand(3, "PING");
        EXPECT_EQ(Next(*pClient), (TReceived {0, 0, 0, "nothing"}));
    }
    gate.Approve(sOwnExecutable);
    auto pApproved = Attached();
    EXPECT_EQ(Next(*pApproved), Attach(2, 4));
    pApproved->SendCommand(9, "PING");
    EXPECT_EQ(Next(*pApproved), Text(9, "PONG"));
}

TEST(VoipApiClientGate, ExecutablePathsAreReadUpToTheCap)
{
    Platform::CTestFolder folder;
    const size_t uiCap = VoipApi::kMaxClientExecutableBytes;
    struct TCase
    {
        size_t uiLength;
        bool bRead;
    };
    for (const TCase& c : {TCase {1, true}, TCase {uiCap, true}, TCase {uiCap + 1, false}, TCase {3000, false}}) {
        const std::string sTarget = "/" + std::string(c.uiLength - 1, 'x');
        const std::string sLink = folder.Path() + "/link" + std::to_string(c.uiLength);
        ASSERT_EQ(symlink(sTarget.c_str(), sLink.c_str()), 0);
        std::string sRead = "old";
        EXPECT_EQ(VoipApi::ReadLinkCapped(sLink, uiCap, sRead), c.bRead) << c.uiLength;
        EXPECT_EQ(sRead, c.bRead ? sTarget : "") << c.uiLength;
    }
    std::string sRead;
    for (const char* pszTarget : {"/usr/bin/x\nApproved: yes", "/tmp/\x7f", "/a\tb"}) {
        const std::string sLink = folder.Path() + "/control";
        unlink(sLink.c_str());
        ASSERT_EQ(symlink(pszTarget, sLink.c_str()), 0);
        EXPECT_FALSE(VoipApi::ReadLinkCapped(sLink, uiCap, sRead)) << pszTarget;
    }
    EXPECT_FALSE(VoipApi::ReadLinkCapped(folder.Path() + "/missing", uiCap, sRead));
    EXPECT_FALSE(VoipApi::GetProcessExecutable(0, sRead));
    ASSERT_TRUE(VoipApi::GetProcessExecutable(getpid(), sRead));
    EXPECT_EQ(sRead.front(), '/');
}

TEST_F(VoipApiService, CommandLineClientPrintsReplies)
{
    std::istringstream noInput;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(VoipApi::RunVoipApiCli({"PING"}, noInput, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "1 PONG\n");

    std::istringstream lines("VERSION\r\nNAME cli test\n");
    out.str({});
    EXPECT_EQ(VoipApi::RunVoipApiCli({"--wait", "5000"}, lines, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "1 VERSION 1.5\n2 NAME cli test\n");

    EXPECT_EQ(VoipApi::RunVoipApiCli({"--wait", "soon"}, noInput, out, err), 2);
    service.Stop();
    EXPECT_EQ(VoipApi::RunVoipApiCli({"PING"}, noInput, out, err), 1);
}

TEST_F(VoipApiService, CommandLineClientAgainstTheHandlers)
{
    callbacks.contacts = {VoipApi::MakeContact(1, "ann doe", 3), VoipApi::MakeContact(2, "", 0, "0301")};
    std::istringstream lines("CALL ann&doe\nGET USER 0301 ONLINESTATUS\nSEARCH FRIENDS PSTN\nSEARCH FRIENDS PSTN\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(VoipApi::RunVoipApiCli({}, lines, out, err), 0) << err.str();
    EXPECT_EQ(out.str(),
        "1 CALL 7 STATUS ROUTING\n"
        "2 USER 0301 ONLINESTATUS VOIPOUT\n"
        "3 USERS 0301\n"
        "4 USERS 0301\n");
    EXPECT_EQ(callbacks.TakeLog(),
        (std::vector<std::string> {"GetContacts 1", "PlaceCall 1 ann doe 0 0 ann doe 1", "GetContacts 1"}));
}

} // namespace
} // namespace Zeq::Ng
