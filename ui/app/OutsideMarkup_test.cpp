// Text that others send (names, chat, error reasons) shows as written in
// every control that draws markup: no link, no font, no tag of its own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/stores/ContactStore.h"
#include "client/stores/HistoryStore.h"
#include "client/stores/QueuedMessage.h"
#include "desktop/shell/TaskbarWnd.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/contacts/ContactRequestTexts.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/controls/XHTMLStatic.h"
#include "ui/import/ImportRun.h"
#include "ui/import/testing/FakeImportHost.h"
#include "ui/panes/HistoryRows.h"
#include "ui/skin/SkinHtml.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// A link, a bold and a coloured word, and a bare web address.
const std::string kOutside
    = "Bob <a href=\"http://x.example/\">pay</a> <b>B</b> <font color=\"#ff0000\">R</font> HTTP://y.example/z &amp;";

// Fixed answers, so that a history row varies only with the message. The empty display name means
// the contact list supplies none for the sender.
class CRowContext : public IHistoryRowContext
{
public:
    std::string GetContactDisplayName(const std::string&) override { return {}; }
    std::string GetUserName() override { return "alice"; }
    uint32_t GetLanguageId() override { return 0x656E; }
    std::string GetErrorPageUrl() override { return "https://www.service.test/error"; }
    bool IsServiceUrl(const std::string&) override { return false; }
    std::time_t Now() override { return 1700000000; }
};

// What one control made of a text: the runs' text without blanks (a wrap
// drops them) and without the invisible word joiner, and whether any run
// is a link or has a font of its own.
struct TShown
{
    std::string sText;
    bool bLink = false;
    bool bFont = false;
};

// The flags add up over all runs: one linked run in an otherwise plain text is enough to set
// bLink.
TShown Describe(const std::vector<CHtmlDraw::TPart>& parts)
{
    TShown shown;
    for (const CHtmlDraw::TPart& part : parts) {
        shown.sText += part.strText;
        shown.bLink = shown.bLink || part.bLink;
        // Bold is not counted, because a notice's own format may use it, as in "<b>%s</b> is
        // online."; the outside text's bold tag is caught by having to show as written.
        shown.bFont = shown.bFont || part.bColor || part.bSize;
    }
    std::erase(shown.sText, ' ');
    // The three bytes are the word joiner, U+2060, in UTF-8. The condition sets uiAt before it is
    // used, and the loop ends when no joiner is left.
    for (size_t uiAt; (uiAt = shown.sText.find("\xE2\x81\xA0")) != std::string::npos;)
        shown.sText.erase(uiAt, 3);
    return shown;
}

// Offers two sets of helpers: those that turn an outside text into the markup the program would
// show, and those that put markup in a control and describe what it drew. The test joins each of
// the first with each of the second.
class OutsideMarkupTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        links.kernelUi.sLoggedOnUser = "alice";
        CHistoryStore& history = pWindow->GetHistoryStore();
        // The history is loaded, emptied and saved, so that rows from before cannot mix into the
        // test.
        history.Load();
        history.Clear(false);
        ASSERT_TRUE(history.Save());
        // The parent for the child controls that InStatic and InTipBox create.
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 700, 400}, nullptr, 0));
    }
    void TearDown() override
    {
        // The pane goes first and the queue is emptied, while the main window and the contact
        // store are still there; the base class ends last.
        m_pane.DestroyWindow();
        PumpUntilIdle();
        links.kernelUi.GetContactStore().RemoveAll();
        KernelEventsTest::TearDown();
    }

    // The heading of contacts that a peer sent.
    static std::string ReceivedContactsHeading(const std::string& sDisplayName, const std::string& sUserName)
    {
        // Registry, host and run exist for this call alone; just the title leaves it, as a copy.
        CTestRegistry registry;
        CFakeRunHost host;
        CImportRun run(host);
        TContact sender;
        // With an empty display name the heading has to fall back on the user name, which is how
        // the test reaches that second source.
        sender.displayName = sDisplayName;
        sender.userName = sUserName;
        run.SetIncomingSender(sender);
        return run.GetListPage().sTitle;
    }
    // What the call control hands its window for an incoming call from the
    // name, or for a quiet call that failed for the reason.
    static std::string CallPopup(const std::string& sCaller, const std::string& sFailure)
    {
        // Declared first, as the kernel, factory and window are built with it, and so destroyed
        // last.
        std::vector<std::string> log;
        CFakeCallKernel kernel {log};
        CFakeCallFactory factory {log};
        CRecordingCallWindow window {log};
        CContactStore contacts;
        CMemoryProfile profile;
        window.options.bIncomingPopup = true;
        CCallControl control {kernel, factory, window, contacts, profile};
        // An empty reason selects the incoming call; otherwise the caller's name is not used and
        // an outgoing call is made to fail.
        if (sFailure.empty()) {
            // The call must be in the fake kernel before the events, which name it only by its
            // number, 5.
            kernel.calls[5] = TFakeCall {.iRingingDirection = 1, .iType = 3, .iDirection = 1, .sName = sCaller};
            control.OnCallEvent(CCall::msgAddCallToUI, 5, nullptr);
            control.OnCallEvent(CCall::msgPresentInboundCall, 5, nullptr);
        } else {
            // Set before StartCall, so the very first attempt fails and sFailure becomes the
            // reason to show.
            factory.bFail = true;
            factory.sFailure = sFailure;
            CCallControl::TCallRequest request;
            request.iKind = 1;
            request.sDestination = "bob";
            request.bQuiet = true;
            control.StartCall(request);
        }
        // Stays empty when no pop-up was asked for, which the test's check for empty markup
        // catches.
        return window.sLastPopupText;
    }
    std::string MissedCallNotice(const std::string& sCaller)
    {
        auto pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pMessage->HasQueuedMessageV2 = true;
        pMessage->QueuedMessageV2.iValue = 8;
        pMessage->QueuedMessageV2.uiValue = 6;
        pMessage->QueuedMessageV2.sMessageText = sCaller;
        // Ownership passes on here, so pMessage may not be used afterwards. The notice is read on
        // the next line, which needs the message to be handled when Send returns.
        Send(msgQueuedMessage, 0, std::move(pMessage));
        return pWindow->GetMissedCallText();
    }
    static std::string ChatRow(const std::string& sText)
    {
        TQueuedMessage message;
        message.sender = "bob";
        message.text = sText;
        CRowContext context;
        // The arrival time equals the context's Now, so the row does not depend on the clock.
        return BuildQueuedMessageRow(message, 1700000000, context).sStatus;
    }

    TShown InStatic(const std::string& sMarkup)
    {
        CXHTMLStatic control;
        const HWND hStatic
            = CWindowRecord::Create(0, "Static", "", WS_CHILD | WS_VISIBLE, {10, 10, 590, 290}, m_pane.m_hWnd, 1513);
        // The window starts as a plain Static and is taken over here; the text is set afterwards
        // so that it reaches the control's own handling of markup.
        EXPECT_TRUE(control.SubclassWindow(hStatic));
        control.SetWindowText(sMarkup);
        // Painting has to be done before the parts are read, as they are the result of drawing.
        control.UpdateWindow();
        PumpUntilIdle();
        TShown shown = Describe(control.GetHtml().GetParts());
        control.DestroyWindow();
        return shown;
    }
    TShown InTipBox(const std::string& sMarkup)
    {
        CSkinHtml control;
        // Unlike the static, this control gets its markup as it is created.
        EXPECT_TRUE(control.Create(sMarkup, WS_CHILD | WS_VISIBLE, RECT {10, 10, 590, 290}, &m_pane, 1));
        control.UpdateWindow();
        PumpUntilIdle();
        // Describe builds its own copy, so the result stays valid after the control is destroyed.
        TShown shown = Describe(control.GetHtml().GetParts());
        control.DestroyWindow();
        return shown;
    }
    // The pop-ups, balloons and lists own a renderer each and draw into
    // their rectangle; the lists on one line.
    static TShown InRenderer(const std::string& sMarkup, UINT uiFormat)
    {
        CFakeDcBackend backend(16);
        CDC dc {backend};
        CHtmlDraw html;
        // A single line gets 4000 units of width, so the whole text has room; otherwise 400 makes
        // a long text wrap, and the blanks lost there are why Describe drops them all.
        RECT rect {0, 0, (uiFormat & DT_SINGLELINE) != 0 ? 4000 : 400, 400};
        html.DrawHtml(dc, sMarkup, &rect, uiFormat);
        return Describe(html.GetParts());
    }

    CWnd m_pane;
};

// Runs eight sources through four controls, 32 pairs. Each must show the outside text letter for
// letter, with no link and no font of its own.
TEST_F(OutsideMarkupTest, EverySourceShowsAsWrittenInEveryControl)
{
    const struct
    {
        const char* pszSource;
        // A std::function, because some entries capture the fixture and others capture nothing.
        std::function<std::string(const std::string&)> make;
    } sources[] = {
        {"received contacts: display name", [](const std::string& s) { return ReceivedContactsHeading(s, "bob"); }},
        {"received contacts: user name", [](const std::string& s) { return ReceivedContactsHeading("", s); }},
        {"contact request heading",
            [](const std::string& s) {
                TContact requester;
                requester.userName = "bob";
                requester.displayName = s;
                return IncomingRequestHeading(requester);
            }},
        {"incoming call pop-up", [](const std::string& s) { return CallPopup(s, {}); }},
        {"quiet call failure pop-up", [](const std::string& s) { return CallPopup({}, s); }},
        {"missed call notice", [this](const std::string& s) { return MissedCallNotice(s); }},
        {"contact notices and offline message",
            [](const std::string& s) { return FormatPopupText("<b>%s</b> is online.", s); }},
        {"chat message in the history", [](const std::string& s) { return ChatRow(s); }},
    };
    const struct
    {
        const char* pszControl;
        std::function<TShown(const std::string&)> show;
    } controls[] = {
        {"html static", [this](const std::string& s) { return InStatic(s); }},
        {"start pane tip box", [this](const std::string& s) { return InTipBox(s); }},
        {"pop-up and balloon renderer", [](const std::string& s) { return InRenderer(s, 0); }},
        {"list line renderer", [](const std::string& s) { return InRenderer(s, DT_SINGLELINE); }},
    };
    // The expected text loses its blanks just as Describe's does, so it begins "Bob<ahref=". Tags
    // and the closing "&amp;" stay in it as characters: an entity shown as a bare "&" would fail.
    std::string sWritten = kOutside;
    std::erase(sWritten, ' ');
    for (const auto& source : sources) {
        const std::string sMarkup = source.make(kOutside);
        // Stops the test with the name of the source that produced nothing, before any control is
        // blamed for it.
        ASSERT_FALSE(sMarkup.empty()) << source.pszSource;
        for (const auto& control : controls) {
            // Names source and control in a failure, since all pairs share the same three checks.
            SCOPED_TRACE(std::string(source.pszSource) + " in the " + control.pszControl);
            const TShown shown = control.show(sMarkup);
            // Searched for and not compared whole, because a source adds words of its own around
            // the text, such as "is online."
            EXPECT_NE(shown.sText.find(sWritten), std::string::npos) << shown.sText;
            // Also covers the bare web address at the end of the text, which must not become a
            // link by itself.
            EXPECT_FALSE(shown.bLink);
            EXPECT_FALSE(shown.bFont);
        }
    }
}

} // namespace
} // namespace Zeq::Ng
