// Two clients in one test over the sessions' recording transport: alice
// fetches bob's display picture (CDisplayPictureRequest) and bob's client
// answers (CDisplayPictureReply).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>

#include "client/calls/P2PSessionTesting.h"
#include "ui/contacts/DisplayPictureReply.h"
#include "ui/contacts/DisplayPictureRequest.h"

namespace Zeq::Ng {
namespace {

using namespace Testing;

// CArrivals records the offset from WM_APP, so the tests see this message as "26".
constexpr Platform::UINT kArrivedMsg = Platform::WM_APP + 26;
// The tests look for these message types in what each side sent: the offer of a file, the answer
// to it and a block of its data.
constexpr uint32_t kTypeFileOffer = 319;
constexpr uint32_t kTypeFileAnswer = 320;
constexpr uint32_t kTypeBlock = 322;

// Timers held until the test fires the due ones (the deferred ends are 0 ms).
class CHeldTimers : public TimersV2::Timers
{
public:
    // The repeat flag is dropped: a timer here fires once, as FireImmediate takes it off the list.
    void SetTimer(uint32_t uiIntervalMs, bool, TimersV2::ITimers& callback, uintptr_t uiUserData,
        TimersV2::TimerHandle& handle) override
    {
        SetTimer(uiIntervalMs, callback, uiUserData, handle);
    }
    void SetTimer(uint32_t uiIntervalMs, TimersV2::ITimers& callback, uintptr_t uiUserData,
        TimersV2::TimerHandle& handle) override
    {
        // Handles count up from 1, so none is given twice and 0 never stands for an armed timer.
        handle = ++m_uiLast;
        m_armed.push_back({handle, &callback, uiUserData, uiIntervalMs});
    }
    // Resets change nothing, since the test alone decides when a timer fires.
    void ResetTimer(TimersV2::TimerHandle, uint32_t) override { }
    void ResetTimer(TimersV2::TimerHandle) override { }
    void KillTimer(TimersV2::TimerHandle handle) override
    {
        m_armed.remove_if([handle](const TArmed& timer) { return timer.handle == handle; });
    }
    // Fires the 0 ms timers; true when one fired.
    bool FireImmediate()
    {
        for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
            if (it->uiIntervalMs != 0)
                continue;
            // The timer is copied and taken off the list before the call, because the callback may
            // set or kill timers, or delete the object behind it.
            const TArmed timer = *it;
            m_armed.erase(it);
            timer.pCallback->OnTimer(timer.handle, timer.uiUserData);
            // Stops after one timer, as the callback may have changed the list; the callers loop
            // until nothing fires.
            return true;
        }
        return false;
    }
    // The tests use the count to show that the exchange objects have ended: each ends from a timer
    // of its own.
    size_t Armed() const { return m_armed.size(); }

private:
    struct TArmed
    {
        TimersV2::TimerHandle handle = 0;
        TimersV2::ITimers* pCallback = nullptr;
        uintptr_t uiUserData = 0;
        uint32_t uiIntervalMs = 0;
    };
    std::list<TArmed> m_armed;
    TimersV2::TimerHandle m_uiLast = 0;
};

// One client's kernel, stores and settings as the exchange sees them.
class CLinks : public IDisplayPictureLinks
{
public:
    CLinks(CSide& side, CTimerService& timers, CHeldTimers& transferTimers)
        : m_side(side)
        , m_timers(timers)
        , m_transferTimers(transferTimers)
    {
    }
    IP2PSessionHost& GetSessionHost() override { return m_side; }
    CTimerService& GetSessionTimers() override { return m_timers; }
    TimersV2::Timers& GetTransferTimers() override { return m_transferTimers; }
    CP2PSession* FindSession(int32_t iCallId) override
    {
        // A negative id means that no call was made yet, and it is not looked up.
        CP2PReference* pOwner = iCallId < 0 ? nullptr : m_side.engine.GetReference(iCallId);
        // The engine keeps other kinds of reference too; the kind is checked first because the
        // static cast checks nothing.
        return pOwner != nullptr && pOwner->GetKind() == CP2PReference::kindSession ? static_cast<CP2PSession*>(pOwner)
                                                                                    : nullptr;
    }
    bool AllowsPicturesThroughServer() override { return bThroughServer; }
    // Being online counts only for a stored contact: with bContact false, bOnline changes nothing.
    bool IsOnlineContact(const std::string& sUser) override { return bContact && bOnline && sUser == "bob"; }
    bool IsContact(const std::string& sUser) override { return bContact && sUser == "bob"; }
    std::string GetOwnPicturePath() override { return sOwnPicture; }
    // Received in the fixture reads this same path, so the two must change together.
    std::string GetReceivedPicturePath(const std::string& sUser) override { return sFolder + "/" + sUser + ".png"; }

    // The tests set these members directly, to give each side its settings, contacts and pictures.
    bool bThroughServer = false;
    bool bContact = true;
    bool bOnline = true;
    std::string sOwnPicture;
    std::string sFolder;

private:
    CSide& m_side;
    CTimerService& m_timers;
    CHeldTimers& m_transferTimers;
};

// Where the request reports an arrived picture.
class CArrivals : public Platform::IWindowProc
{
public:
    // The handle lives exactly as long as the object, so no message reaches a window that is gone.
    CArrivals() { hWnd = Platform::CreateWindowHandle(*this); }
    ~CArrivals() override { Platform::DestroyWindowHandle(hWnd); }
    void WindowProc(Platform::HWND, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM,
        Platform::TPayloadPtr& pPayload) override
    {
        // A message with no payload, or one of another type, is recorded with "?" instead of a
        // name, so the comparison fails readably.
        const auto* pArrived = dynamic_cast<const TDisplayPictureArrived*>(pPayload.get());
        arrived.push_back(std::to_string(uiMsg - Platform::WM_APP) + " " + std::to_string(wParam) + " "
            + (pArrived != nullptr ? pArrived->sUserName : "?"));
    }
    Platform::HWND hWnd = 0;
    std::vector<std::string> arrived;
};

std::string ReadFile(const std::string& sPath)
{
    // Binary mode keeps the bytes as they are. A file that is missing reads as an empty string.
    std::ifstream in(sPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A PNG of one pixel, padded after its end to the size: it still decodes.
std::string PngOfSize(size_t uiSize)
{
    static const unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49,
        0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15,
        0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F,
        0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE,
        0x42, 0x60, 0x82};
    std::string sBytes(reinterpret_cast<const char*>(kPng), sizeof kPng);
    // The picture itself is never cut: a size below its own length gives the whole picture, a
    // larger one adds zero bytes.
    sBytes.resize(std::max(uiSize, sBytes.size()), '\0');
    return sBytes;
}

// Plays both clients and the server between them. Ask starts alice's request and makes bob's
// session from it, Answer lets bob accept or refuse, Direct or Relayed settles the path, and each
// of these last three ends in Pump, which carries messages across until both sides are silent.
// That order matters, since each step works on the sessions the one before has left.
class DisplayPictureExchangeTest : public CSessionFixture
{
protected:
    DisplayPictureExchangeTest()
    {
        // Received pictures get a folder of their own, so that a leftover temporary file shows up
        // in ReceivedFolder.
        m_alice.sFolder = m_files.Path() + "/received";
        std::filesystem::create_directories(m_alice.sFolder);
        m_bob.sOwnPicture = m_files.Path() + "/me.png";
    }
    ~DisplayPictureExchangeTest() override
    {
        // Ended sessions clean themselves up; the objects end after that.
        for (int i = 0; i < 4; ++i) {
            // Two clocks are involved: RunFor moves the sessions' timers, FireImmediate the
            // transfer timers. Several rounds are needed because ending one can set off the other.
            RunFor(5000);
            while (m_transferTimers.FireImmediate()) { }
        }
        EXPECT_EQ(m_transferTimers.Armed(), 0u) << "an exchange object outlived its session";
    }

    void WriteOwnPicture(const std::string& sBytes)
    {
        std::ofstream(m_bob.sOwnPicture, std::ios::binary) << sBytes;
    }
    std::string Received() const { return ReadFile(m_alice.sFolder + "/bob.png"); }
    std::vector<std::string> ReceivedFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_alice.sFolder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // alice asks; bob's session is made from her request as the kernel's
    // factory would. False when alice's session did not start.
    bool Ask()
    {
        // Once started, the request ends itself from a timer after its session; only when Start
        // fails does the test have to delete it.
        m_pRequest = new CDisplayPictureRequest(m_window.hWnd, kArrivedMsg, m_alice);
        if (!m_pRequest->Start("bob")) {
            delete m_pRequest;
            m_pRequest = nullptr;
            return false;
        }
        // The request is taken out of the queue here and given to bob's session directly, so Pump
        // neither delivers nor records it.
        auto sent = m_a.TakeSent();
        if (sent.size() != 1 || sent[0]->Header.uiMessageType != 301)
            return false;
        m_iAliceCall = sent[0]->CallIdV1.iCallId;
        auto* pIncoming = new CP2PSession(m_b, m_b.hWnd, kNotify, m_timers);
        // A session that starts is left to the kernel side; one that fails to start is deleted
        // here.
        if (!pIncoming->StartInbound(*sent[0], -1)) {
            delete pIncoming;
            return false;
        }
        m_iBobCall = pIncoming->GetCallId();
        return true;
    }
    // Sessions are looked up by id on each use and not kept as pointers: an ended session cleans
    // itself up, and the lookup then gives null.
    CP2PSession* Alice() { return m_alice.FindSession(m_iAliceCall); }
    CP2PSession* Bob() { return m_bob.FindSession(m_iBobCall); }

    // bob's client answers; its response reaches alice.
    void Answer(bool bAccept, uint32_t uiReason = 0)
    {
        // Like the request, the reply ends itself with its session, so nothing here deletes it.
        auto* pReply = new CDisplayPictureReply(m_bob);
        const bool bAttached = bAccept ? pReply->Accept(m_iBobCall) : pReply->Reject(m_iBobCall, uiReason);
        // A failed ASSERT leaves only this function, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(bAttached);
        Pump();
    }
    // Keep-alives both ways: the direct path works.
    void Direct()
    {
        for (CP2PSession* pSession : {Alice(), Bob()}) {
            // One keep-alive on each side is enough for the session to take the direct path.
            if (pSession != nullptr)
                pSession->OnKeepAlive(nullptr, 0);
        }
        Pump();
    }
    // The direct path never came: both carry on through the server.
    void Relayed()
    {
        for (CP2PSession* pSession : {Alice(), Bob()}) {
            // The timed-out setup is reported to both sides, so neither waits for a direct path
            // while the other goes on.
            if (pSession != nullptr)
                pSession->OnSetupData(TIMEOUT, MediaInfo());
        }
        Pump();
    }
    // Delivers what each side sent to the other until nothing is left,
    // keeping the message types bob sent.
    void Pump()
    {
        // The limit turns two clients that answer each other forever into a failed test instead of
        // a hanging one.
        for (int i = 0; i < 1000; ++i) {
            // Both queues are emptied before anything is delivered, so an answer caused in this
            // round waits for the next.
            auto fromA = m_a.TakeSent();
            auto fromB = m_b.TakeSent();
            if (fromA.empty() && fromB.empty())
                return;
            for (const auto& pMessage : fromA) {
                m_fromAlice.push_back(pMessage->Header.uiMessageType);
                // The lookup is repeated for each message, since the one before may have ended the
                // session. A message for a session that is gone is recorded but not delivered.
                if (CP2PSession* pSession = Bob())
                    pSession->OnServerMessage(*pMessage);
            }
            for (const auto& pMessage : fromB) {
                m_fromBob.push_back(pMessage->Header.uiMessageType);
                if (CP2PSession* pSession = Alice())
                    pSession->OnServerMessage(*pMessage);
            }
        }
        FAIL() << "the exchange does not end";
    }
    bool Sent(const std::vector<uint32_t>& types, uint32_t uiType) const
    {
        return std::find(types.begin(), types.end(), uiType) != types.end();
    }
    uint32_t EndReason(CP2PSession* pSession) const
    {
        // Stays 0 for a session that is gone, so a test expecting 1 or 24 also shows that the
        // session still exists.
        uint32_t uiReason = 0;
        uint32_t uiSide = 0;
        if (pSession != nullptr)
            pSession->GetEndInfo(uiReason, uiSide);
        return uiReason;
    }

    Platform::CTestFolder m_files;
    // Declared before the links that refer to it, and so destroyed after them.
    CHeldTimers m_transferTimers;
    CLinks m_alice {m_a, m_timers, m_transferTimers};
    CLinks m_bob {m_b, m_timers, m_transferTimers};
    CArrivals m_window;
    CDisplayPictureRequest* m_pRequest = nullptr;
    int32_t m_iAliceCall = -1;
    int32_t m_iBobCall = -1;
    std::vector<uint32_t> m_fromAlice;
    std::vector<uint32_t> m_fromBob;
};

TEST_F(DisplayPictureExchangeTest, BobsPictureArrivesOverTheDirectPathAndBothEnds)
{
    const std::string sPicture = PngOfSize(300);
    WriteOwnPicture(sPicture);
    ASSERT_TRUE(Ask());
    ASSERT_NO_FATAL_FAILURE(Answer(true));
    ASSERT_NO_FATAL_FAILURE(Direct());

    EXPECT_EQ(Received(), sPicture);
    // The message offset, the wParam and the user name: one arrival, reported once.
    EXPECT_EQ(m_window.arrived, std::vector<std::string>({"26 1 bob"}));
    EXPECT_TRUE(Sent(m_fromBob, kTypeFileOffer));
    EXPECT_TRUE(Sent(m_fromAlice, kTypeFileAnswer));
    EXPECT_EQ(EndReason(Alice()), 1u);
    EXPECT_EQ(EndReason(Bob()), 1u);
    // One timer each for the request and the reply. They have not fired yet, as only the test
    // fires them.
    EXPECT_EQ(ReceivedFolder(), std::vector<std::string>({"bob.png"})) << "no temporary file stays";
    // Both objects end from the timer, after their callbacks have returned.
    EXPECT_EQ(m_transferTimers.Armed(), 2u);
}

// What alice's client takes: a picture below 51200 bytes, from a stored,
// online contact, over the direct path or through the server where that is
// allowed, that decodes; anything else leaves the old copy.
TEST_F(DisplayPictureExchangeTest, OnlyASmallPictureOfAnOnlineContactReplacesTheOldCopy)
{
    struct TCase
    {
        const char* pszName;
        size_t uiSize;
        bool bPicture;
        bool bRelayed;
        bool bThroughServer;
        bool bContact;
        bool bOnline;
        bool bTaken;
    };
    // The first two cases stand on either side of the limit: 51199 bytes are taken, 51200 are not.
    // Each refused case after them breaks one rule and keeps the others.
    const TCase cases[] = {
        {"51199 bytes", 51199, true, false, false, true, true, true},
        {"51200 bytes", 51200, true, false, false, true, true, false},
        {"not a picture", 2000, false, false, false, true, true, false},
        {"not a contact", 300, true, false, false, false, true, false},
        {"contact offline", 300, true, false, false, true, false, false},
        {"relayed, not allowed", 300, true, true, false, true, true, false},
        {"relayed, allowed", 300, true, true, true, true, true, true},
    };
    // These bytes are no picture, so a kept copy cannot be mistaken for a received one.
    const std::string sOld = "old copy";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::ofstream(m_alice.sFolder + "/bob.png", std::ios::binary) << sOld;
        // The text of x's is well below the size limit, so only decoding can refuse it.
        const std::string sPicture = c.bPicture ? PngOfSize(c.uiSize) : std::string(c.uiSize, 'x');
        WriteOwnPicture(sPicture);
        m_alice.bContact = c.bContact;
        m_alice.bOnline = c.bOnline;
        // bob's client offers either way; what alice's takes is the question.
        m_alice.bThroughServer = c.bThroughServer;
        // With this off, bob would make no offer on the relayed path, and the case would not reach
        // alice's own rule.
        m_bob.bThroughServer = true;
        // Arrivals and alice's messages are cleared so that a case cannot pass on what an earlier
        // one left.
        m_window.arrived.clear();
        m_fromAlice.clear();
        ASSERT_TRUE(Ask());
        ASSERT_NO_FATAL_FAILURE(Answer(true));
        if (c.bRelayed)
            ASSERT_NO_FATAL_FAILURE(Relayed());
        else
            ASSERT_NO_FATAL_FAILURE(Direct());
        EXPECT_TRUE(Sent(m_fromAlice, kTypeFileAnswer)) << "an offer is answered either way";
        EXPECT_EQ(Received(), c.bTaken ? sPicture : sOld);
        EXPECT_EQ(m_window.arrived, c.bTaken && c.bContact ? std::vector<std::string>({"26 1 bob"})
                                                           : std::vector<std::string>());
        // A refused transfer must not leave its temporary file beside the old copy.
        EXPECT_EQ(ReceivedFolder(), std::vector<std::string>({"bob.png"}));
        EXPECT_EQ(EndReason(Alice()), 1u);
        // Sessions and exchange objects of this case are run down before the next one starts,
        // which the count of armed timers confirms.
        RunFor(5000);
        RunFor(5000);
        while (m_transferTimers.FireImmediate()) { }
        EXPECT_EQ(m_transferTimers.Armed(), 0u);
    }
}

// A sender that sends more than it offered: alice cuts the transfer at the
// offered size and drops what came.
TEST_F(DisplayPictureExchangeTest, ATransferLongerThanItsOfferIsCutAndDropped)
{
    // bob's side is answered by hand: it offers 100 bytes and sends 8000.
    ASSERT_TRUE(Ask());
    // The session is accepted without a CDisplayPictureReply, so no offer goes out except the one
    // built below.
    Bob()->Accept(0);
    Pump();
    Direct();
    ASSERT_EQ(Alice()->GetState(), static_cast<uint32_t>(CP2PSession::stActive));
    Message offer;
    offer.Header.uiMessageType = kTypeFileOffer;
    offer.HasFileIdV2 = true;
    offer.FileIdV2.bFlag = true;
    // The block below carries the same id and flag, which tie it to this offer.
    offer.FileIdV2.iFileId = 9;
    offer.HasFilenameV1 = true;
    offer.FilenameV1.sText = "me.png";
    offer.HasFileSizeV1 = true;
    offer.FileSizeV1.iValue = 100;
    ASSERT_TRUE(Bob()->SendMessage(offer));
    Pump();
    ASSERT_TRUE(Sent(m_fromAlice, kTypeFileAnswer));
    // The data begins with a complete picture that decodes, so it can be dropped only for its
    // length: 8000 bytes against the 100 offered.
    const std::string sBlock = PngOfSize(8000);
    Message block;
    block.Header.uiMessageType = kTypeBlock;
    block.HasFileIdV2 = true;
    block.FileIdV2.bFlag = true;
    block.FileIdV2.iFileId = 9;
    block.HasBinaryDataV1 = true;
    // The length is passed in 16 bits, so a block made here must stay below 65536 bytes.
    block.BinaryDataV1.SetData(reinterpret_cast<const uint8_t*>(sBlock.data()), static_cast<uint16_t>(sBlock.size()));
    ASSERT_TRUE(Bob()->SendMessage(block));
    Pump();
    // Empty means that neither a picture nor a temporary file was left.
    EXPECT_TRUE(ReceivedFolder().empty());
    EXPECT_TRUE(m_window.arrived.empty());
    EXPECT_EQ(EndReason(Alice()), 1u);
    // No reply object looks after bob's session in this test, so it is ended by hand.
    Bob()->End(1);
    Pump();
}

// bob's client: pictures off refuses with 24; a session that stays relayed
// while that is not allowed, or without an own picture, ends without an
// offer; a peer older than 4.1.462 is not asked at all.
TEST_F(DisplayPictureExchangeTest, PeerRules)
{
    WriteOwnPicture(PngOfSize(300));
    ASSERT_TRUE(Ask());
    ASSERT_NO_FATAL_FAILURE(Answer(false, CDisplayPictureReply::kReasonUnwanted));
    // The reason bob gave reaches alice's session unchanged.
    EXPECT_EQ(EndReason(Alice()), 24u);
    EXPECT_FALSE(Sent(m_fromBob, kTypeFileOffer));

    m_fromBob.clear();
    ASSERT_TRUE(Ask());
    ASSERT_NO_FATAL_FAILURE(Answer(true));
    // bThroughServer is off by default on bob's side, so he accepts the session but makes no offer
    // once it stays relayed.
    ASSERT_NO_FATAL_FAILURE(Relayed());
    EXPECT_FALSE(Sent(m_fromBob, kTypeFileOffer));
    EXPECT_EQ(EndReason(Alice()), 1u);

    // Without an own picture bob's client ends the session.
    m_fromBob.clear();
    const std::string sOwn = m_bob.sOwnPicture;
    // An empty path stands for having no picture; the file itself stays on disk for the last case.
    m_bob.sOwnPicture.clear();
    ASSERT_TRUE(Ask());
    ASSERT_NO_FATAL_FAILURE(Answer(true));
    ASSERT_NO_FATAL_FAILURE(Direct());
    EXPECT_FALSE(Sent(m_fromBob, kTypeFileOffer));
    EXPECT_EQ(EndReason(Alice()), 1u);
    // Put back so that the version is the only thing that can stop the last case.
    m_bob.sOwnPicture = sOwn;

    m_fromBob.clear();
    // One build below the first that is asked, so this checks the edge of the rule. It is set
    // before Ask so that the new session already sees it.
    m_b.iVersionBuild = 461;
    ASSERT_TRUE(Ask());
    ASSERT_NO_FATAL_FAILURE(Answer(true));
    ASSERT_NO_FATAL_FAILURE(Direct());
    EXPECT_EQ(Alice()->GetState(), static_cast<uint32_t>(CP2PSession::stEnded));
    EXPECT_FALSE(Sent(m_fromBob, kTypeFileOffer));
    EXPECT_TRUE(m_window.arrived.empty());
    // None of the four cases may have left a picture, not even the first three.
    EXPECT_FALSE(std::filesystem::exists(m_alice.sFolder + "/bob.png"));
}

} // namespace
} // namespace Zeq::Ng
