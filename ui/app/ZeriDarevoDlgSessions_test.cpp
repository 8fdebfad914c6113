#include <gtest/gtest.h>

#include "client/kernel/SoundPlayer.h"
#include "client/stores/ContactGroupStore.h"
#include "client/stores/ContactStore.h"
#include "client/stores/WallClock.h"
#include "platform/ui/session/WindowAttentionTesting.h"
#include "ui/app/ChatWindowList.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/contacts/ChildDlgContacts.h"

namespace Zeq::Ng {
namespace {

class ChatButtonTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        links.kernelUi.pContactStore = &m_store;
        auto* pBob = new TContact();
        pBob->userName = "bob";
        pBob->kind = TContact::kAccount;
        pBob->groupMask = 1ULL << 4;
        m_store.Put(pBob);
        auto* pGroup = new TContactGroup();
        pGroup->number = 4;
        pGroup->name = "Friends";
        links.kernelUi.GetContactGroupStore().Put(pGroup);
        pWindow->GoOnline();
        pWindow->GetContactsView().RefreshGroup(4);
        pWindow->GetContactsView().RefreshContact("bob", TContact::kAccount, "");
    }
    void TearDown() override
    {
        pWindow->GetChatWindows().DestroyAll();
        links.kernelUi.GetContactGroupStore().RemoveAll();
        KernelEventsTest::TearDown();
    }
    CContactListModel& Model()
    {
        return static_cast<CChildDlgContacts&>(*pWindow->GetPane(CZeriDarevoDlg::kContactsPaneIndex)).GetList().Model();
    }
    void PressChat(UINT uiPane)
    {
        pWindow->ShowPane(static_cast<int>(uiPane));
        pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(CZeriDarevoDlg::kChatButton, 0), 0);
    }

    CTestWallClock m_clock {1'700'000'000};
    CContactStore m_store {m_clock};
};

// Only a contact selected in the contacts pane, while that pane shows,
// gets a chat window; pressing again brings the same one up.
TEST_F(ChatButtonTest, TheChatButtonOpensTheSelectedContactsChat)
{
    Platform::CRecordingWindowAttention attention;
    CContactListModel::TItem* pBob = Model().FindContact("bob", TContact::kAccount);
    ASSERT_NE(pBob, nullptr);
    Model().ExpandItem(Model().FindGroup(4), true, false);
    CChatWindowList& windows = pWindow->GetChatWindows();

    PressChat(1051);
    EXPECT_EQ(windows.GetCount(), 0u) << "nothing selected";
    Model().SelectItem(Model().FindGroup(4), true);
    PressChat(1051);
    EXPECT_EQ(windows.GetCount(), 0u) << "a group header";
    Model().SelectItem(pBob, true);
    PressChat(1050);
    EXPECT_EQ(windows.GetCount(), 0u) << "another pane";

    PressChat(1051);
    PressChat(1051);
    ASSERT_EQ(windows.GetCount(), 1u);
    CChatDlg* pChat = windows.FindByUser("bob");
    ASSERT_NE(pChat, nullptr);
    const std::string sFront = "front " + std::to_string(pChat->GetSafeHwnd());
    EXPECT_EQ(attention.calls, (std::vector<std::string> {sFront, sFront}));
}

// The chat windows, the desktop session and the second-start detector end
// with the main window's window, not only with its object.
TEST_F(ChatButtonTest, TheChatWindowsGoWithTheMainWindow)
{
    pWindow->OpenChatWindow("bob");
    CChatDlg* pChat = pWindow->GetChatWindows().FindByUser("bob");
    ASSERT_NE(pChat, nullptr);
    const HWND hChat = pChat->GetSafeHwnd();
    ASSERT_TRUE(IsWindow(hChat));
    pWindow->DestroyWindow();
    EXPECT_FALSE(IsWindow(hChat));
}

// A contact's status change reaches the chat windows while its record
// lives: bob can no longer chat, so his window's input goes off.
TEST_F(ChatButtonTest, AContactsStatusChangeReachesTheChatWindows)
{
    pWindow->OpenChatWindow("bob");
    CChatDlg* pChat = pWindow->GetChatWindows().FindByUser("bob");
    ASSERT_NE(pChat, nullptr);
    pChat->SetConnected(true);
    ASSERT_TRUE(pChat->GetDlgItem(IDC_CHAT_INPUT)->IsWindowEnabled());
    auto pChange = std::make_unique<TKernelStatusPayload>();
    pChange->sUserName = "bob";
    pChange->uiKind = TContact::kAccount;
    pChange->iPreviousStatus = 3;
    pChange->iNewStatus = 3;
    pChange->bHasReachFlags = true;
    SendRecord(msgCONTACT_STATUS_CHANGE, std::move(pChange));
    EXPECT_FALSE(pChat->GetDlgItem(IDC_CHAT_INPUT)->IsWindowEnabled());
}

// The sound outputs the program installs, as text: "open <rate> <channels>"
// and "play <bytes>".
class CRecordingSounds : public ISoundOutputFactory
{
public:
    CRecordingSounds() { SetSoundOutputFactory(this); }
    ~CRecordingSounds() override { SetSoundOutputFactory(nullptr); }
    std::unique_ptr<ISoundOutput> CreateOutput() override { return std::make_unique<COutput>(calls); }

    std::vector<std::string> calls;

private:
    class COutput : public ISoundOutput
    {
    public:
        explicit COutput(std::vector<std::string>& calls)
            : m_calls(calls)
        {
        }
        bool Open(uint32_t, const std::string&, const TWaveFormat& format) override
        {
            m_calls.push_back(
                "open " + std::to_string(format.uiSamplesPerSecond) + " " + std::to_string(format.uiChannels));
            return true;
        }
        bool Play(const uint8_t*, uint32_t uiLength, uint32_t) override
        {
            m_calls.push_back("play " + std::to_string(uiLength));
            return true;
        }
        void Stop() override { }

    private:
        std::vector<std::string>& m_calls;
    };
};

// A line shown while the chat window is not in front plays the new-line
// sound (a stereo recording at 44.1 kHz) on the sound outputs.
TEST_F(ChatButtonTest, ALineBehindAnotherWindowPlaysTheNewLineSound)
{
    CRecordingSounds sounds;
    Platform::CRecordingWindowAttention attention;
    pWindow->OpenChatWindow("bob");
    CChatDlg* pChat = pWindow->GetChatWindows().FindByUser("bob");
    ASSERT_NE(pChat, nullptr);
    pChat->GetDlgItem(IDC_CHAT_INPUT)->SetWindowText("hello");
    pChat->SendMessage(WM_COMMAND, IDC_CHAT_SEND);
    ASSERT_EQ(sounds.calls.size(), 2u);
    EXPECT_EQ(sounds.calls[0], "open 44100 2");
    EXPECT_TRUE(sounds.calls[1].starts_with("play ")) << sounds.calls[1];
    EXPECT_NE(sounds.calls[1], "play 0");
}

} // namespace
} // namespace Zeq::Ng
