/*
 * Drives a CKernel over fake services and checks what can be seen from outside: the order of
 * service calls at start and shutdown, the messages reaching a window, and the answers of a few
 * queries. TKernelUnderTest holds the kernel together with the list its services write to, so a
 * test runs a step and compares the list. Tests with a window use CWindowThread, whose messages
 * arrive on another thread and have to be waited for before they are taken. Some tests skip Init
 * on purpose, since listeners, codec preferences and the welcome file work without it.
 */
#include "client/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>

#include "client/kernel/AccountStore.h"
#include "client/kernel/ApplicationVersion.h"
#include "client/kernel/KernelTesting.h"
#include "platform/Folders.h"
#include "platform/TestFolder.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {
namespace {

using Platform::WM_APP;

// The message that carries notifications. Init gets three more codes for other uses, so a
// notification sent under the wrong one shows up in uiMsg.
constexpr Platform::UINT kKernelMsg = WM_APP + 5;

// A kernel on fake services, Init called with a window when given one.
struct TKernelUnderTest
{
    explicit TKernelUnderTest(CFakeKernelServices::TScript script = {})
        : kernel(std::make_unique<CFakeKernelServices>(std::move(script), calls))
    {
    }
    bool Init(Platform::HWND hWnd = Platform::kNoWindow)
    {
        return kernel.Init(nullptr, hWnd, kKernelMsg, WM_APP + 6, WM_APP + 7, WM_APP + 18, &iStage, &iCode);
    }
    // Runs the steps in their numeric order. Tests may call it before Init or a second time, since
    // the steps have to do nothing then.
    void ShutdownAll()
    {
        kernel.ShutdownStep1();
        kernel.ShutdownStep2();
        kernel.ShutdownStep3(0, "Closing");
        kernel.ShutdownStep4();
        kernel.ShutdownStep5();
        kernel.ShutdownStep6();
        kernel.ShutdownStep7();
    }

    // Declared before the kernel: it must exist when the constructor passes it to the services,
    // and must still exist while the kernel is being destroyed.
    std::vector<std::string> calls;
    CKernel kernel;
    // Starts at a value that no case expects, so an Init that fails without reporting a stage or
    // code is noticed.
    int32_t iStage = 99;
    int32_t iCode = 99;
};

CFakeKernelServices::TScript Script(bool bEngineFails, bool bResolverFails, uint32_t uiResolverError,
    std::vector<uint32_t> containerErrors, std::string sProductName = "ZeriDarevo")
{
    CFakeKernelServices::TScript script;
    script.bEngineFails = bEngineFails;
    script.bResolverFails = bResolverFails;
    script.uiResolverError = uiResolverError;
    script.containerErrors = std::move(containerErrors);
    script.sProductName = std::move(sProductName);
    return script;
}

// The version numbers are read from the application's own version, so a new version needs no
// change in the tests.
std::string ExpectedTransportCall(const std::string& sProductName)
{
    const CApplicationVersion& version = CApplicationVersion::GetInstance();
    return "InitTransport " + std::to_string(version.iMajor) + "." + std::to_string(version.iMinor) + "."
        + std::to_string(version.iBuild) + " " + sProductName;
}

// Each list of calls ends with the step that failed, which shows that nothing after it was started
// and that Init itself undoes nothing.
TEST(KernelInit, EachFailingStepReportsItsStageAndCode)
{
    struct TCase
    {
        const char* pszName;
        CFakeKernelServices::TScript script;
        int32_t iStage;
        int32_t iCode;
        bool bInitialized;
        std::vector<std::string> calls;
    };
    const std::string sContainer = "AcquireKeyContainer S6K OakhOjhgme";
    // The engine has no code of its own and reports -1; the resolver's error is passed through.
    // For the container the code of the second attempt counts, not the first: 0x8009000F, which as
    // a signed value is -2146893809.
    const TCase cases[] = {
        {"engine", Script(true, false, 0, {}), 1, -1, false, {"InitWebRequests", "StartEngine zeridarevo.test"}},
        {"resolver", Script(false, true, 10055, {}), 2, 10055, false,
            {"InitWebRequests", "StartEngine zeridarevo.test", "StartResolver zeridarevo.test"}},
        {"container twice", Script(false, false, 0, {0x80090016, 0x8009000F}), 3, static_cast<int32_t>(0x8009000F), true,
            {"InitWebRequests", "StartEngine zeridarevo.test", "StartResolver zeridarevo.test", "StartTimerQueue",
                sContainer, "SetAside S6K OakhOjhgme", sContainer}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TKernelUnderTest t(c.script);
        EXPECT_FALSE(t.Init());
        EXPECT_EQ(t.iStage, c.iStage);
        EXPECT_EQ(t.iCode, c.iCode);
        // Only the container failure leaves the kernel initialized although Init returned false,
        // so the shutdown steps still apply to it.
        EXPECT_EQ(t.kernel.IsInitialized(), c.bInitialized);
        EXPECT_EQ(t.calls, c.calls);
    }
}

TEST(KernelInit, SuccessStartsTheTransportWithTheVersionAndTheProductName)
{
    struct TCase
    {
        std::string sProductName;
        std::vector<uint32_t> containerErrors;
        std::string sTransportName;
    };
    // An empty product name must reach the transport as "VoipFailed".
    const TCase cases[] = {
        {"ZeriDarevo", {}, "ZeriDarevo"},
        {"", {}, "VoipFailed"},
        // One failed attempt: the container is set aside and opened anew.
        {"ZeriDarevo", {0x80090016}, "ZeriDarevo"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sTransportName + " " + std::to_string(c.containerErrors.size()));
        TKernelUnderTest t(Script(false, false, 0, c.containerErrors, c.sProductName));
        ASSERT_TRUE(t.Init());
        EXPECT_TRUE(t.kernel.IsInitialized());
        EXPECT_EQ(t.kernel.GetHeartbeatInterval(), 10000u);
        std::vector<std::string> expected = {"InitWebRequests", "StartEngine zeridarevo.test",
            "StartResolver zeridarevo.test", "StartTimerQueue"};
        // One scripted error means two attempts in all: the failed one, the setting aside, and the
        // one that succeeds, which the loop below adds for every case.
        if (!c.containerErrors.empty()) {
            expected.push_back("AcquireKeyContainer S6K OakhOjhgme");
            expected.push_back("SetAside S6K OakhOjhgme");
        }
        for (const char* psz : {"AcquireKeyContainer S6K OakhOjhgme", "SetWebConfigListener", "StartTimerService"})
            expected.push_back(psz);
        expected.push_back(ExpectedTransportCall(c.sTransportName));
        EXPECT_EQ(t.calls, expected);
    }
}

TEST(KernelShutdown, StepsRunOnlyBetweenInitAndStepSeven)
{
    // Three rounds: before Init nothing may be called, after Init everything is stopped once, and
    // a repeated shutdown does nothing again.
    TKernelUnderTest t;
    t.ShutdownAll();
    EXPECT_TRUE(t.calls.empty());

    ASSERT_TRUE(t.Init());
    // Drops the calls made by Init, so that only those of the shutdown are compared.
    t.calls.clear();
    t.ShutdownAll();
    // The order matters: the timers are killed before the engine stops, but their queue is stopped
    // only after it, and the web requests, started first, are stopped last.
    const std::vector<std::string> expected = {"CancelAndShutdownTransport", "StopTimerService", "StopWebConfig",
        "StopResolver", "KillAllTimers", "StopEngine", "StopTimerQueue", "StopWebRequests 5000"};
    EXPECT_EQ(t.calls, expected);
    EXPECT_FALSE(t.kernel.IsInitialized());

    t.calls.clear();
    t.ShutdownAll();
    EXPECT_TRUE(t.calls.empty());
}

TEST(KernelShutdown, AfterStepTwoNothingReachesTheWindowAndStepThreeLoggedOffPostsNothing)
{
    CWindowThread window;
    TKernelUnderTest t;
    ASSERT_TRUE(t.Init(window.Handle()));
    t.kernel.ShutdownStep1();
    // Called before step two, while the window can still be reached, so the silence comes from not
    // being logged on.
    t.kernel.ShutdownStep3(0, "not logged on");
    t.kernel.ShutdownStep2();
    EXPECT_FALSE(t.kernel.NotifyUI(msgCONNECTING));
    EXPECT_FALSE(t.kernel.NotifyUIWithText(msgPopupMessage, "late"));
    // Counts how often each payload is freed. A refused notification still owns its payload and
    // has to free it exactly once.
    Platform::CFreeBoard board(1);
    EXPECT_FALSE(t.kernel.NotifyUIWithValue(msgCONTACT_STATUS_CHANGE, 1, Platform::MakeCounted(board, 0)));
    EXPECT_TRUE(board.AllFreedOnce(1));
    // A marker sent straight to the window comes first: nothing was posted before it.
    ASSERT_TRUE(Platform::SendNotifyMessage(window.Handle(), WM_APP + 50, 0, 0));
    ASSERT_TRUE(window.WaitFor(1));
    const auto messages = window.Take();
    // The marker alone means that neither step three nor the refused notifications left anything
    // for the window.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].uiMsg, WM_APP + 50);
    t.ShutdownAll();
}

TEST(KernelNotifications, NamesOfEveryCodeAndUnknownElse)
{
    const std::pair<uint32_t, const char*> cases[] = {{0, "msgCONNECTING"}, {1, "msgCHECKING_INTERNET"},
        {4, "msgLOGGED_OFF"}, {17, "msgDUPLICATE_LOGIN"}, {21, "msgLOGGED_ON_P2P"}, {22, "msgShowReloginDlg"},
        {28, "msgConnectionServerAddress"}, {29, "msgCONTACT_DISPLAYPICTURE_CHANGE"}, {31, "msgSubscriptionMutation"},
        {32, "Unknown"}, {0xFFFFFFFF, "Unknown"}};
    for (const auto& [uiCode, pszName] : cases)
        EXPECT_STREQ(GetNotificationName(uiCode), pszName) << uiCode;
    std::set<std::string> names;
    for (uint32_t i = 0; i < 32; ++i)
        names.insert(GetNotificationName(i));
    // A set drops duplicates, so 32 entries from 32 codes prove that each name is used once. Code
    // 32 is the first without a name.
    EXPECT_EQ(names.size(), 32u);
    EXPECT_EQ(names.count("Unknown"), 0u);
}

TEST(KernelNotifications, EachPayloadKindArrivesAtTheWindowOfAnotherThread)
{
    CWindowThread window;
    TKernelUnderTest t;
    ASSERT_TRUE(t.Init(window.Handle()));
    CVoipSignalingMessageV2 message;
    message.PasswordV1.sPassword = "copied";
    message.HasPasswordV1 = true;
    Platform::CFreeBoard board(1);

    EXPECT_TRUE(t.kernel.NotifyUI(msgCONNECTING));
    EXPECT_TRUE(t.kernel.NotifyUIWithValue(msgLOGGED_OFF, kReasonCheckFirewall));
    // The value travels in lParam and the payload beside it; both are checked after arrival.
    EXPECT_TRUE(t.kernel.NotifyUIWithValue(msgCONTACT_STATUS_CHANGE, 5, Platform::MakeCounted(board, 0)));
    EXPECT_TRUE(t.kernel.NotifyUIWithMessage(msgLOGGED_ON, &message));
    // A null message is allowed and arrives without a payload instead of being refused.
    EXPECT_TRUE(t.kernel.NotifyUIWithMessage(msgBALANCE, nullptr));
    EXPECT_TRUE(t.kernel.NotifyUIWithText(msgPopupMessage, "Hello"));
    EXPECT_TRUE(t.kernel.NotifyUIWithTextAndValue(msgCONTACT_RECEIVED, "bob", 12));
    EXPECT_TRUE(t.kernel.NotifyUIWithInt(msgCONTACTGROUP_RECEIVED, -4));
    // Changed while the notification may still be under way. The window must find "copied", so the
    // kernel has to post a copy, not the caller's object.
    message.PasswordV1.sPassword = "changed after posting";

    ASSERT_TRUE(window.WaitFor(8));
    auto messages = window.Take();
    ASSERT_EQ(messages.size(), 8u);
    for (const auto& m : messages)
        EXPECT_EQ(m.uiMsg, kKernelMsg);
    EXPECT_EQ(messages[0].wParam, msgCONNECTING);
    EXPECT_EQ(messages[0].pPayload, nullptr);
    EXPECT_EQ(messages[1].lParam, kReasonCheckFirewall);
    EXPECT_EQ(messages[2].lParam, 5);
    // The payload arrives as a pointer to a base type; the cast shows that the kind which was sent
    // is the kind which arrived.
    EXPECT_NE(dynamic_cast<Platform::TCountedPayload*>(messages[2].pPayload.get()), nullptr);
    auto* pMessage = dynamic_cast<TKernelMessagePayload*>(messages[3].pPayload.get());
    ASSERT_NE(pMessage, nullptr);
    EXPECT_TRUE(pMessage->pMessage->HasPasswordV1);
    EXPECT_EQ(pMessage->pMessage->PasswordV1.sPassword, "copied");
    EXPECT_EQ(messages[4].wParam, msgBALANCE);
    EXPECT_EQ(messages[4].pPayload, nullptr);
    auto* pText = dynamic_cast<TKernelTextPayload*>(messages[5].pPayload.get());
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(pText->sText, "Hello");
    auto* pTextValue = dynamic_cast<TKernelTextAndValuePayload*>(messages[6].pPayload.get());
    ASSERT_NE(pTextValue, nullptr);
    EXPECT_EQ(pTextValue->sText, "bob");
    EXPECT_EQ(pTextValue->iValue, 12);
    auto* pInt = dynamic_cast<TKernelIntPayload*>(messages[7].pPayload.get());
    ASSERT_NE(pInt, nullptr);
    EXPECT_EQ(pInt->iValue, -4);
    // The taken messages own the payloads, so they have to go before the board can show the
    // payload as freed.
    messages.clear();
    EXPECT_TRUE(board.AllFreedOnce(1));
    t.ShutdownAll();
}

TEST(KernelNotifications, AWindowThatIsGoneGetsNothingAndEveryPayloadIsFreed)
{
    CWindowThread window;
    TKernelUnderTest t;
    ASSERT_TRUE(t.Init(window.Handle()));
    // Returns only after the window's thread has ended, so the handle the kernel still holds is
    // certainly dead from here on.
    window.End();
    Platform::CFreeBoard board(1);
    EXPECT_FALSE(t.kernel.NotifyUIWithValue(msgCONTACT_DELETED, 1, Platform::MakeCounted(board, 0)));
    EXPECT_TRUE(board.AllFreedOnce(1));
    EXPECT_FALSE(t.kernel.NotifyUIWithText(msgPopupMessage, "lost"));
    EXPECT_FALSE(t.kernel.NotifyUIWithInt(msgCONTACTGROUP_RECEIVED, 1));
    t.ShutdownAll();
}

TEST(KernelListeners, RegistrationOrderDuplicatesAndGoneWindows)
{
    // Held by pointer so that the window can be destroyed in the middle of the test while b goes
    // on.
    auto a = std::make_unique<CWindowThread>();
    CWindowThread b;
    TKernelUnderTest t;
    t.kernel.RegisterStateListener(true, a->Handle(), WM_APP + 1);
    t.kernel.RegisterStateListener(true, b.Handle(), WM_APP + 2);
    t.kernel.RegisterStateListener(true, a->Handle(), WM_APP + 3);
    // Window a is registered twice and gets one message per registration, in the order they were
    // made: WM_APP + 1, then WM_APP + 3.
    t.kernel.NotifyStateListeners(LOGGED_ON);
    ASSERT_TRUE(a->WaitFor(2));
    ASSERT_TRUE(b.WaitFor(1));
    auto fromA = a->Take();
    ASSERT_EQ(fromA.size(), 2u);
    EXPECT_EQ(fromA[0].uiMsg, WM_APP + 1);
    EXPECT_EQ(fromA[1].uiMsg, WM_APP + 3);
    EXPECT_EQ(fromA[0].wParam, static_cast<Platform::WPARAM>(LOGGED_ON));
    EXPECT_EQ(fromA[0].lParam, 0);
    EXPECT_EQ(b.Take().size(), 1u);

    // Removing a window added twice takes its first registration only.
    t.kernel.RegisterStateListener(false, a->Handle(), 0);
    t.kernel.NotifyStateListeners(LOGGING_OFF);
    ASSERT_TRUE(a->WaitFor(1));
    ASSERT_TRUE(b.WaitFor(1));
    fromA = a->Take();
    ASSERT_EQ(fromA.size(), 1u);
    EXPECT_EQ(fromA[0].uiMsg, WM_APP + 3);
    EXPECT_EQ(fromA[0].wParam, static_cast<Platform::WPARAM>(LOGGING_OFF));
    b.Take();

    // A gone window is skipped, and the others still get theirs.
    const Platform::HWND hGone = a->Handle();
    a.reset();
    // The dead window comes first in the list now, so b hears of the change only if the failure
    // does not end the round.
    t.kernel.NotifyStateListeners(NULL_STATE);
    ASSERT_TRUE(b.WaitFor(1));
    EXPECT_EQ(b.Take()[0].wParam, static_cast<Platform::WPARAM>(NULL_STATE));
    // Removing b's registration leaves b without notifications.
    t.kernel.RegisterStateListener(false, hGone, 0);
    t.kernel.RegisterStateListener(false, b.Handle(), 0);
    t.kernel.NotifyStateListeners(CONNECTING);
    // Sent after the state change; being the only message b receives, it shows that the change was
    // not passed on.
    ASSERT_TRUE(Platform::SendNotifyMessage(b.Handle(), WM_APP + 50, 0, 0));
    ASSERT_TRUE(b.WaitFor(1));
    const auto fromB = b.Take();
    ASSERT_EQ(fromB.size(), 1u);
    EXPECT_EQ(fromB[0].uiMsg, WM_APP + 50);
}

TEST(KernelCodecPreferences, OrderByModeThenOneAndFlags)
{
    // Only mode 1 has an order of its own. Modes 0 and 2, and even -1, share the other, so an
    // unknown mode is not an error.
    const std::pair<int32_t, std::array<uint32_t, 4>> cases[] = {
        {1, {4, 10, 3, 9}}, {0, {4, 9, 10, 3}}, {2, {4, 9, 10, 3}}, {-1, {4, 9, 10, 3}}};
    for (const auto& [iMode, order] : cases) {
        SCOPED_TRACE(iMode);
        TKernelUnderTest t;
        t.kernel.SetCodecMode(iMode);
        TCodecPreferences record;
        // Filled with a pattern beforehand, to show that the call leaves this field as the caller
        // had it.
        record.uiUnchanged = 0xA5A5A5A5;
        t.kernel.GetCodecPreferences(record);
        EXPECT_EQ(std::vector<uint32_t>(record.auiCodecs, record.auiCodecs + 4),
            std::vector<uint32_t>(order.begin(), order.end()));
        EXPECT_EQ(record.uiOne, 1u);
        EXPECT_EQ(record.uiUnchanged, 0xA5A5A5A5u);
        EXPECT_EQ(std::vector<uint8_t>(record.abFlags, record.abFlags + 4), (std::vector<uint8_t> {1, 1, 1, 0}));
    }
}

class CFixedAccount : public IAccountStore
{
public:
    explicit CFixedAccount(std::string sName)
        : m_sName(std::move(sName))
    {
    }
    std::string GetUserName() const override { return m_sName; }
    std::string GetPassword() const override { return "secret"; }

private:
    std::string m_sName;
};

class KernelWelcomeFile : public ::testing::Test
{
protected:
    // Points the XDG folders at a test folder, so the data folder used below is not the user's
    // own.
    void SetUp() override { m_folder.UseForXdgFolders(); }
    // Also covers a test that ends before its own reset; the store would otherwise point to an
    // account that no longer exists.
    void TearDown() override { SetAccountStore(nullptr); }

    Platform::CTestFolder m_folder;
};

TEST_F(KernelWelcomeFile, OnlyWhileLoggedOnAndOnlyForAPlainUserName)
{
    std::string sFolder, sError;
    ASSERT_TRUE(Platform::GetFolder(Platform::EFolder::Data, sFolder, sError));
    ASSERT_TRUE(Platform::CreateFolders(sFolder, sError));
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the kernel looks for it.
    std::ofstream(sFolder + "/Welcome_present.wav") << "RIFF";

    struct TCase
    {
        const char* pszUser;
        int32_t iState;
        bool bResult;
        std::string sPath;
    };
    // A plain name without a file still yields the path, only with a false result. Names with a
    // slash or dots, an empty name, or a user who is not logged on yield no path at all, so a name
    // such as "../present" cannot lead out of the folder.
    const TCase cases[] = {
        {"present", LOGGED_ON, true, sFolder + "/Welcome_present.wav"},
        {"missing", LOGGED_ON, false, sFolder + "/Welcome_missing.wav"},
        {"present", LOGGING_ON, false, ""},
        {"../present", LOGGED_ON, false, ""},
        {"a/b", LOGGED_ON, false, ""},
        {"..", LOGGED_ON, false, ""},
        {"", LOGGED_ON, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszUser) + " " + GetConnectionStateName(c.iState));
        CFixedAccount account(c.pszUser);
        SetAccountStore(&account);
        TKernelUnderTest t;
        // Sets the state directly, without a log-on; the kernel is not even initialized.
        CKernelTesting::SetState(t.kernel, c.iState);
        std::string sPath;
        EXPECT_EQ(t.kernel.GetWelcomeMessageFile(sPath), c.bResult);
        EXPECT_EQ(sPath, c.sPath);
        // This query does not filter the name: while logged on, "../present" comes back unchanged.
        EXPECT_EQ(t.kernel.GetLoggedOnUserName(), c.iState == LOGGED_ON ? c.pszUser : "");
        // The account ends with this pass of the loop, so it must not stay installed.
        SetAccountStore(nullptr);
    }
}

TEST(KernelProcessWide, GetKernelIsOneObject)
{
    CKernel* pFirst = nullptr;
    // Asks from a second thread to show that the object is shared by the process and not kept per
    // thread. The join makes pFirst ready to read.
    std::thread other([&] { pFirst = &GetKernel(); });
    other.join();
    EXPECT_EQ(pFirst, &GetKernel());
    EXPECT_FALSE(GetKernel().IsInitialized());
}

} // namespace
} // namespace Zeq::Ng
