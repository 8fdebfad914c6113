// The client's main window against the loopback service (fake_service),
// for the integration tests: the real window, kernel, calls and voice
// engines, started as the client is, with the headless peer's loopback
// options (-user, -password, -bind, -data, -web, -server, -dns, -proxy,
// -ca) and its in-memory sound devices (-in:<wav> spoken by every capture
// stream, -out:<wav> what the speaker played, written on quit); with
// -instance it is the running instance that later starts of the client
// hand their numbers and SMS to ("instance" once it is).
// It prints the kernel's notifications ("kernel <code> <value>"), the
// calls' messages ("WM_APP+6 <code> <call id>"), after an ended call the
// missed-call count ("missed <count>") and whether the missed-call pop-up
// shows ("popup missed"), and on quit the steady clock's times of the
// sound ("audio out <us>", "audio in <us>"); while a call's capture runs,
// each time its sound threads were held up for 50 ms or more ("stall <ms>
// at <ms>", as the headless peer), and once the framework is gone
// the threads still running ("threads <count>", the main one included).
// Message boxes are answered at once and printed on one line ("box <style>
// <caption>: <text>"). Commands on standard input: "call <destination>"
// (as typed in the dial field), "answer" (the incoming-call pop-up's answer
// button), "hangup" (the end-call button), "show [<user>]" (the window's
// "title <text>", "status <status-bar text>", "online <0|1>" and, for a
// user, whether the contacts pane has the user's row: "row <user> <0|1>"),
// "contacts" (the contacts pane's rows: "contacts group <number> <name>",
// "contacts contact <user> <kind> in <group> status <value> online <0|1>"
// [" speeddial <number>"], "contacts mostused-header <rows>", "contacts
// mostused <destination> <type> uses <count>", then "contacts end"),
// "speeddial <user> <number>" (the row's popup, "Set Speed-Dial...", the
// number typed into its dialog and OK; then "speeddial set"),
// "contactmenu <row> <item>[/<sub-item>]" (the row selected alone: a user
// name, "group:<number>" for a group header, "-" for none; the pane's popup
// opened: "menu <items>", and the item chosen), "groupname <text>" (typed
// into the open group-name editor, then Enter: "groupname <0|1>"),
// "dropcontact <user> <group>" (what the list tells the pane when the
// user's row is dropped on the group's header: "dropped"), "sms <numbers> <count> [later]" (<count> letters
// handed over to the numbers, joined by ",", now or two minutes on; then
// "sms handed over <0|1>"), "smspane <recipients> <count>[|<text>]" (the SMS pane
// opened by its button, the recipients and <count> letters "a" and the text typed in, Send
// pressed: "smspane counter <counter, line break as a blank> send <0|1>",
// then "smspane pane <shown pane's button>"), "smslist" (each SMS of the history: "sms
// <number> state <s> cause <c> scheduled <0|1>", then "sms end"),
// "yesno yes|no|hold" (Yes/No questions answered Yes, or OK as every other
// box, or left open until the next "yesno": "box answered yes|ok"; "yesno
// <answer>" once taken),
// "wizard [choose N|code TEXT|next|back|finish|cancel]" (the running
// verify-number wizard: "wizard page <template> buttons <flags>", "wizard
// none", "wizard finish", "wizard cancel"),
// "logonpane" (the log-on pane shown over the window), "logonpane-logon
// <user> <password>" (typed into it, then its Logon button), "logonpane-hold"
// (at the next log-on the window's thread waits from the state connecting
// until the kernel is logged on), "panes" ("panes logon <0|1> user <name>
// error <text> | progress <0|1>"); from "logonpane" on every change of the
// progress pane prints "progress <0|1> <status text>".
// "logoff", "quit", "exit" (the menu's Exit: its question is answered OK,
// the exit stages end the program; SIGTERM takes the same road, as the
// client's end of session does); the log-on dialog: "dialog"
// ("dialog open <0|1> page <index>") and "dialog-logon <user> <password>"
// (typed into its existing-account page, then OK), "dialog-register <user>
// <password> <email>" (its new-account page filled in, the image's code
// too, then OK), "account" ("account <user>": the stored account), "busy"
// ("busy open <0|1>": the dialog's busy window) and
// "busy-abort" (the busy window's Abort). Chats: the data
// sessions' messages ("WM_APP+7 <code> call <id> kind <kind>", on an end
// also "session <id> end <reason> side <side>"), "openchat <user>" (the
// user's row selected in the contacts pane, then the Chat button; "no row
// <user>" without one), "callcontact <user>" (the row selected, then
// double-clicked), "say <user> <text>" (typed into that chat window
// and sent), "transcript <user>" (its lines "transcript <line>", then
// "transcript end"), "closechat <user>". The chat history is kept. The
// active-calls pane: "rows" (each row: "row <id> name <name> | status
// <line 1> | rate <line 1> | duration <text> | held <0|1>", then "rows
// end"), "callmenu <item>" (the first row selected alone, its context menu
// opened: "menu <items joined by |>", and the item of that text chosen).
// "status <command>" runs one of the status menu's commands (32819-32827)
// through the window. "traymenu <item>[/<sub-item>]" prints the tray
// icon's status picture ("tray status <status>"), then right-clicks the icon
// and chooses the item from its menu ("menu <items>" as above). "dashboard" opens the call dashboard from the
// View menu's command and prints what its expert view shows: "dashboard delay <ms> short <ms> long <ms> rate
// <kbit/s> loss <%> lost <count>". "bandwidth" opens Tools' "Conduct a bandwidth test..." (posted: the dialog
// runs its own loop), "bandwidth-start" presses its Start, "bandwidth-close"
// its Close, and "bandwidth-show" prints the page: "bandwidth state <test
// state> busy <0|1> up <bar> <text> | down <bar> <text> | voice <bar> <text> |
// delay <text> | loss <text> | stars <shown rating>", or "bandwidth none".
// "testcall open" shows the first-run wizard's test-call page in a window of
// its own over the real kernel, "testcall press" presses its button,
// "testcall leave" leaves the page ("testcall left"), "testcall show" prints
// "testcall status <text> | button <text> <enabled 0|1> | busy <0|1>"; each
// call message the page gets prints "testcall <code> status <text>".
// "firstrun" opens Help's "Getting Started..." (posted: the wizard runs its
// own loop); "firstrun-show" prints "firstrun entry <index> | next <shown
// 0|1> <text> | previous <0|1> | skip <0|1> | abort <0|1>", or "firstrun
// none"; "firstrun-choose new|existing" makes the Introduction's choice,
// "firstrun-form <user> <password> <email>" fills its new-account page (the
// image's code too), "firstrun-next", "firstrun-previous", "firstrun-skip",
// "firstrun-abort" press its buttons and "firstrun-close" closes it.
// "options <name>=<number>" runs "Options..." with a sheet that sets that
// integer option and is accepted ("options <name> <number>").
// "forward [<destination>]" runs "Options..." with the program's own sheet:
// its call settings page gets the forwarding destination typed in (none:
// left as it is), then OK ("forward done").
// "connection" opens the real "Options..." (posted: the sheet runs its own
// loop), "connection-show" prints its Connection page's status text, lines
// joined by " | " ("connection <text>", or "connection none"), and
// "connection-close" cancels the sheet.
// "start" shows the start pane by its button and prints its texts: "start
// count <contact count> | credit <credit line> | expiry <expiry line> | link
// <account link's address>"; "startlink" clicks its account link.
// "menu <command>" chooses an item of the Account menu (33199 Sign in,
// 32810 Register New User..., 32790, 32789); "account-menu" prints which of
// its items are enabled: "account-menu <command>:<0|1> ...".
// "search <name>" opens "Search for a Contact..." from the Contacts menu,
// types the name and presses Search ("search started"); "searchrows"
// prints the results ("search row <user> | <display name>", "search
// searching <0|1>", then "search end"); "searchmenu <user> <item>" selects
// the user's row, opens its context menu ("menu <items>") and chooses the
// item; "Add to Contacts..." then sends the request from its dialog
// unchanged ("addcontact heading <heading>"); "searchclose" closes the
// search dialog ("search closed").
// "addopen" opens "Add a Contact..." from the Contacts menu ("addopen
// visible <0|1>"); "addphone <first>|<last>|<number>" fills the phone page
// and presses "Add Contact" ("addphone sent <0|1>"); "addsearch <text>"
// picks the account page, types the text and presses Search ("addsearch
// started"); "addrows" prints its results as "searchrows" does, with "add"
// in place of "search"; "addmenu <user> <item>" chooses from a result
// row's menu as "searchmenu" does.
// "history" shows the call history pane by its button and prints its rows,
// newest first: "history <title> | <time line> | <line 3> | icon <index>",
// then "history end".
// "historyview" prints the message history window a contact's menu opened:
// "historyview <line>" per line of the text it shows, then "historyview
// end", after "historyview none" when it is not shown or "historyview
// loading" while its file is read.
// "numpad <key>" shows the dial pad by its button and presses the key
// ("numpad dial <dial field>"); "dialfield" prints the dial field ("dialfield
// <text>") and whether the window shows ("visible <0|1>"). "directcall <destination>" shows the
// phone-to-phone pane by its button, types the destination and moves the
// pointer over Call ("directcall caller <caller> list <numbers joined by |>
// call <0|1>"); "directcall-caller <number>" types the own number
// ("directcall access <the local access number>"); "directcall-tip" prints
// the Call button's tip ("directcall tip <text>"); "directcall-call"
// presses Call.
// "approval [yes|no|profile]" prints the open approval dialog of an incoming
// contact request ("approval open <0|1> | <message>") and presses its
// button; "profile" prints the profile dialog ("profile visible <0|1>
// caption <caption>"); "addcontact <user> [<text>]" sends an outgoing
// request through its dialog with the text typed ("addcontact heading
// <heading>", "addcontact sent <0|1>"); the answer's box prints as any box.
// "backup <path>" and "restore <path>" choose the Contacts menu's "Backup
// Contacts to File..." or "Restore Contacts from File..." and answer its file
// dialog with the path; the restore's question prints as a box.
// "sendcontacts <recipients> <user>..." opens Contacts > "Send Contacts to a
// Contact...", types the recipients, moves the users' rows to "Contacts to
// send" and presses Send ("sendcontacts rows <count> send <0|1>", or
// "sendcontacts none"); a peer's refusal prints as a box.
// "figures" prints the credit line and the "Contacts" menu's import items:
// "figures credit <text> | imports <ids>"; the start pane's account notices
// print as "account notice <kind> <text>".
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextBrowser>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/calls/Call.h"
#include "client/calls/P2PSession.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/verification/VerifyWizardPages.h"
#include "desktop/shell/TaskbarWnd.h"
#include "framework/core/Zeq.h"
#include "framework/core/ZeqBase.h"
#include "platform/instance/Broadcast.h"
#include "platform/instance/NamedMutex.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiLoop.h"
#include "platform/ui/session/PowerSession.h"
#include "platform/ui/WindowRecord.h"
#include "resources/ClientResources.h"
#include "testing/peer/PeerAudio.h"
#include "testing/peer/PeerLoopback.h"
#include "ui/app/CallControl.h"
#include "ui/app/CallEngines.h"
#include "ui/app/ChatWindowList.h"
#include "ui/app/MainWindowBandwidth.h"
#include "ui/app/MainWindowGettingStarted.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowContactDialogs.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/OptionsPages.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/dialogs/BandwidthTestParentDlg.h"
#include "ui/dialogs/GettingStarted.h"
#include "ui/dialogs/TestCallDlg.h"
#include "ui/dialogs/BusyDlg.h"
#include "ui/dialogs/DialogAddPhonenumber.h"
#include "ui/dialogs/EditProfileDlg.h"
#include "ui/dialogs/LogonDlgV2.h"
#include "ui/dialogs/LogonDlgV2New.h"
#include "ui/dialogs/OptionsSheetV2.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/ZeriDarevoApp.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/AddContactPageP2P.h"
#include "ui/contacts/AddContactPagePSTN.h"
#include "ui/contacts/AddContactV4Dlg.h"
#include "ui/contacts/ApproveContactInDlg.h"
#include "ui/contacts/ApproveContactOutDlg.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/ProfileDlg.h"
#include "ui/contacts/SearchDlg.h"
#include "ui/contacts/SendContactsDlg.h"
#include "ui/panes/ChatHistoryFrame.h"
#include "ui/panes/ChildDlgHistory.h"
#include "ui/panes/ChildDlgLogon.h"
#include "ui/panes/ChildDlgStarting.h"
#include "ui/panes/ChildDlgActiveCalls.h"
#include "ui/panes/ChildDlgDirectCall.h"
#include "ui/panes/ChildDlgNumpad.h"
#include "ui/panes/Dashboard.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/ChildDlgStart.h"
#include "ui/panes/VerifyWizardDlg.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/ClientFramework.h"
#include "ui/skin/SkinDocument.h"

// Text beyond Latin letters is laid out with fontconfig's fallback font
// sets, which stay cached in Qt's font database for the process's life.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

using namespace Zeq;
using namespace Zeq::Ng;
using Platform::LPARAM;
using Platform::LRESULT;
using Platform::WPARAM;

// The existing-account page's user-name and password boxes.
constexpr Platform::UINT kUserNameBox = 1095;
constexpr Platform::UINT kPasswordBox = 1027;

void Print(const std::string& sLine)
{
    std::fputs((sLine + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The main window that prints what reaches it before it handles it.
class CPrintingWindow final : public CZeriDarevoDlg
{
public:
    using CZeriDarevoDlg::CZeriDarevoDlg;

    int32_t RingingCall() const { return m_iRinging; }

protected:
    void ShowAccountNotice(const std::string& sText, int iKind) override
    {
        Print("account notice " + std::to_string(iKind) + " " + sText);
        CZeriDarevoDlg::ShowAccountNotice(sText, iKind);
    }
    LRESULT OnKernelPrinted(WPARAM wParam, LPARAM lParam)
    {
        Print("kernel " + std::to_string(wParam) + " " + std::to_string(lParam));
        return OnKernelEvent(wParam, lParam);
    }
    LRESULT OnCallPrinted(WPARAM wParam, LPARAM lParam)
    {
        Print("WM_APP+6 " + std::to_string(wParam) + " " + std::to_string(lParam));
        if (wParam == CCall::msgPresentInboundCall)
            m_iRinging = static_cast<int32_t>(lParam);
        const LRESULT result = OnCallEvent(wParam, lParam);
        if (wParam == CCall::msgCallEnded) {
            Print("missed " + std::to_string(GetCallControl().GetMissedCallCount()));
            if (IsPopupVisible(kMissedCallsPopup))
                Print("popup missed");
        }
        return result;
    }
    LRESULT OnSessionPrinted(WPARAM wParam, LPARAM lParam)
    {
        const auto* pNotification = dynamic_cast<const CP2PSession::TNotification*>(GetPayload().get());
        if (pNotification != nullptr) {
            Print("WM_APP+7 " + std::to_string(wParam) + " call " + std::to_string(pNotification->iCallId) + " kind "
                + std::to_string(pNotification->uiSessionKind));
            if (wParam == CP2PSession::ntfEnded && GetKernel().GetP2PSession(pNotification->iCallId) != nullptr) {
                uint32_t uiReason = 0;
                uint32_t uiSide = 0;
                GetKernel().GetP2PSessionEndInfo(pNotification->iCallId, uiReason, uiSide);
                Print("session " + std::to_string(pNotification->iCallId) + " end " + std::to_string(uiReason)
                    + " side " + std::to_string(uiSide));
            }
        }
        return OnSessionEvent(wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()

private:
    int32_t m_iRinging = -1;
};

// "yesno yes": Yes/No questions are answered Yes; "yesno no": they get OK,
// which no question takes for Yes; "yesno hold": they stay open, the
// window's messages served meanwhile, until the next "yesno" answers them
// ("box answered yes|ok" then).
enum class EYesNo { Ok, Yes, Hold };
EYesNo g_eYesNo = EYesNo::Ok;

// Every box answered OK at once, printed.
class CPrintingBoxes final : public Platform::IMessageBoxes
{
public:
    int MessageBox(Platform::CWnd*, std::string_view sText, std::string_view sCaption, Platform::UINT uiType) override
    {
        // One line: each line break becomes a blank.
        std::string sLine = "box " + std::to_string(uiType) + " " + std::string(sCaption) + ":";
        for (size_t uiStart = 0; uiStart <= sText.size();) {
            const size_t uiEnd = std::min(sText.find("\r\n", uiStart), sText.size());
            sLine += " " + std::string(sText.substr(uiStart, uiEnd - uiStart));
            uiStart = uiEnd + 2;
        }
        Print(sLine);
        if ((uiType & 0xF) != Platform::MB_YESNO)
            return Platform::IDOK;
        if (g_eYesNo == EYesNo::Hold) {
            while (g_eYesNo == EYesNo::Hold)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
            // The caller acts on the answer before the window serves another
            // message, so a test that waits for this line sees it taken.
            Print(std::string("box answered ") + (g_eYesNo == EYesNo::Yes ? "yes" : "ok"));
        }
        return g_eYesNo == EYesNo::Yes ? Platform::IDYES : Platform::IDOK;
    }
};

// Every file dialog answered with the path of the last "backup" or
// "restore" command.
class CScriptedFileChooser final : public Platform::IFileChooser
{
public:
    bool ChooseFile(Platform::CWnd*, const Platform::TFileChooserRequest&, std::string* psPath) override
    {
        *psPath = sPath;
        return !sPath.empty();
    }
    std::string sPath;
};
CScriptedFileChooser g_fileChooser;

// "wizard [choose N|code TEXT|next|back|finish|cancel]": acts on the
// running verify-number wizard as a person would, then prints "wizard page
// <template> buttons <flags>" ("wizard none" without one).
void DriveWizard(const std::string& sArgument)
{
    using namespace VerifyWizardControls;
    CVerifyWizardDlg* pWizard = CVerifyWizardDlg::GetRunning();
    const CWizardPage* pPage = pWizard != nullptr && pWizard->GetLogic() != nullptr
        ? pWizard->GetLogic()->GetActivePage()
        : nullptr;
    if (pPage == nullptr) {
        Print("wizard none");
        return;
    }
    const size_t uiSpace = sArgument.find(' ');
    const std::string sAction = sArgument.substr(0, uiSpace);
    const std::string sValue = uiSpace == std::string::npos ? std::string() : sArgument.substr(uiSpace + 1);
    CVerifyWizardPageDlg& page = pWizard->GetPageDlg(pPage->GetDialogId());
    const std::pair<const char*, Platform::UINT> buttons[] = {{"next", Platform::ID_WIZNEXT},
        {"back", Platform::ID_WIZBACK}, {"finish", Platform::ID_WIZFINISH}, {"cancel", Platform::IDCANCEL}};
    if (sAction == "choose") {
        const int iChoice = std::atoi(sValue.c_str());
        const int choices[] = {kChoiceSms, kChoiceCall, kChoiceHaveCode};
        for (int i = 0; i < 3; ++i)
            Platform::CheckDlgButton(page, static_cast<Platform::UINT>(choices[i]), i == iChoice ? 1 : 0);
    } else if (sAction == "code") {
        for (const int iEdit : {kSmsCode, kCallCode, kHaveCode})
            if (Platform::CWnd* pEdit = page.GetDlgItem(static_cast<Platform::UINT>(iEdit)))
                pEdit->SetWindowText(sValue);
    }
    for (const auto& [pszAction, uiButton] : buttons)
        if (sAction == pszAction)
            pWizard->SendMessage(Platform::WM_COMMAND, uiButton);
    if (sAction == "finish" || sAction == "cancel") {
        Print("wizard " + sAction);
        return;
    }
    const CWizardPage* pNow = pWizard->GetLogic()->GetActivePage();
    Print("wizard page " + std::to_string(pNow != nullptr ? pNow->GetDialogId() : 0) + " buttons "
        + std::to_string(pWizard->GetWizardButtons()));
}

// The credit line and the import items of the "Contacts" menu.
void PrintFigures(CPrintingWindow& window)
{
    const Platform::CWnd* pCredits = window.GetSkinControl("credits");
    std::string sImports;
    if (const Platform::CMenu* pContacts = window.GetMenuBar().GetSubMenu(1)) {
        for (Platform::UINT uiId : {CZeriDarevoDlg::kImportMsnCommand, CZeriDarevoDlg::kImportSkypeCommand,
                 CZeriDarevoDlg::kImportOutlookCommand})
            if (pContacts->GetMenuState(uiId, Platform::MF_BYCOMMAND) != Platform::UINT(-1))
                sImports += " " + std::to_string(uiId);
    }
    Print("figures credit " + (pCredits != nullptr ? pCredits->GetWindowText() : std::string()) + " | imports"
        + sImports);
}

void Show(CPrintingWindow& window, const std::string& sUser)
{
    Print("title " + window.GetWindowText());
    Print("status " + window.GetStatusText());
    Print(std::string("online ") + (window.IsOnline() ? "1" : "0"));
    if (sUser.empty())
        return;
    auto& contacts = static_cast<CChildDlgContacts&>(*window.GetPane(CZeriDarevoDlg::kContactsPaneIndex));
    const bool bRow = contacts.GetList().Model().FindContact(sUser, TContact::kAccount) != nullptr;
    Print("row " + sUser + (bRow ? " 1" : " 0"));
}

BEGIN_MESSAGE_MAP(CPrintingWindow, CZeriDarevoDlg)
ON_MESSAGE(CZeriDarevoDlg::kKernelMsg, OnKernelPrinted)
ON_MESSAGE(CZeriDarevoDlg::kCallMsg, OnCallPrinted)
ON_MESSAGE(CZeriDarevoDlg::kSessionMsg, OnSessionPrinted)
END_MESSAGE_MAP()

class CPrintingTestCallPage final : public CTestCallDlg
{
public:
    using CTestCallDlg::CTestCallDlg;

protected:
    LRESULT OnCallPrinted(WPARAM wParam, LPARAM lParam)
    {
        const LRESULT result = OnCallEvent(wParam, lParam);
        Print("testcall " + std::to_string(wParam) + " status " + GetDlgItemText(kStatusBox));
        return result;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPrintingTestCallPage, CTestCallDlg)
ON_MESSAGE(CTestCallDlg::kCallMsg, OnCallPrinted)
END_MESSAGE_MAP()

// The test-call page and its window while "testcall open" keeps them.
struct TTestCall
{
    Platform::CWnd host;
    CPrintingTestCallPage page {&host};
};
std::unique_ptr<TTestCall> g_pTestCall;

void DriveTestCall(CPrintingWindow& window, const std::string& sAction)
{
    if (sAction == "open" && !g_pTestCall) {
        g_pTestCall = std::make_unique<TTestCall>();
        g_pTestCall->host.CreateEx(0, "ZdAppPeerHost", "Test call", Platform::WS_VISIBLE,
            Platform::RECT {0, 0, 480, 320}, nullptr, 0);
        g_pTestCall->page.SetMainWindow(&window);
        g_pTestCall->page.Create(CTestCallDlg::IDD, &g_pTestCall->host);
        g_pTestCall->page.ShowWindow(Platform::SW_SHOW);
        Print("testcall open");
        return;
    }
    if (!g_pTestCall) {
        Print("testcall none");
        return;
    }
    CTestCallDlg& page = g_pTestCall->page;
    if (sAction == "press") {
        page.SendMessage(Platform::WM_COMMAND, CTestCallDlg::kCallButton);
    } else if (sAction == "leave") {
        page.CanLeavePage(CChildDialog::kForward);
        Print("testcall left");
    } else if (sAction == "show") {
        Platform::CWnd* pButton = page.GetDlgItem(CTestCallDlg::kCallButton);
        Print("testcall status " + page.GetDlgItemText(CTestCallDlg::kStatusBox) + " | button "
            + pButton->GetWindowText() + " " + (pButton->IsWindowEnabled() ? "1" : "0") + " | busy "
            + (page.IsBusy() ? "1" : "0"));
    }
}

void PrintRows(const std::vector<CContactListModel::TItem*>& rows, int32_t iGroup)
{
    for (const CContactListModel::TItem* pItem : rows) {
        if (pItem->eKind == CContactListModel::kGroup) {
            Print("contacts group " + std::to_string(pItem->pData->iGroupId) + " " + pItem->pData->sDisplayName);
            PrintRows(pItem->children, pItem->pData->iGroupId);
        } else if (pItem->eKind == CContactListModel::kContact) {
            const int32_t iStatus = pItem->pData->iStatus;
            const std::string& sSpeedDial = pItem->pData->sRightText;
            Print("contacts contact " + pItem->pData->sUserName + " " + std::to_string(pItem->pData->iType) + " in "
                + std::to_string(iGroup) + " status " + std::to_string(iStatus) + " online "
                + (TContact::IsOnlineStatus(iStatus) ? "1" : "0") + (sSpeedDial.empty() ? "" : " speeddial " + sSpeedDial));
        } else if (pItem->eKind == CContactListModel::kMostUsedHeader) {
            Print("contacts mostused-header " + std::to_string(pItem->children.size()));
            PrintRows(pItem->children, iGroup);
        } else if (pItem->eKind == CContactListModel::kMostUsed) {
            Print("contacts mostused " + CContactListModel::GetDestination(pItem) + " "
                + std::to_string(CContactListModel::GetDestinationType(pItem)) + " uses "
                + std::to_string(CContactListModel::GetUsage(pItem)));
        }
    }
}

// The user's row selected in the contacts pane, then the Chat button or a
// double-click on the row.
void ActOnContactRow(CPrintingWindow& window, const std::string& sUser, bool bCall)
{
    auto& contacts = static_cast<CChildDlgContacts&>(*window.GetPane(CZeriDarevoDlg::kContactsPaneIndex));
    CContactListModel& model = contacts.GetList().Model();
    CContactListModel::TItem* pRow = model.FindContact(sUser, TContact::kAccount);
    if (pRow == nullptr) {
        Print("no row " + sUser);
        return;
    }
    if (CContactListModel::TItem* pGroup = model.GetParentItem(pRow))
        model.ExpandItem(pGroup, true, false);
    model.SelectItem(pRow, true);
    window.ShowPane(static_cast<int>(CCallControl::kContactsPane));
    if (!bCall) {
        window.SendMessage(Platform::WM_COMMAND, CZeriDarevoDlg::kChatButton);
        return;
    }
    Platform::NMHDR notice {contacts.GetList().GetSafeHwnd(), CChildDlgContacts::kListId, Platform::NM_DBLCLK};
    contacts.SendMessage(Platform::WM_NOTIFY, CChildDlgContacts::kListId, reinterpret_cast<Platform::LPARAM>(&notice));
}

// "NUMBERS COUNT [later]": COUNT letters to the numbers (joined by ","),
// now or two minutes on.
void SendSms(CPrintingWindow& window, const std::string& sArgument)
{
    std::istringstream words(sArgument);
    std::string sNumbers;
    size_t uiCount = 0;
    std::string sLater;
    words >> sNumbers >> uiCount >> sLater;
    const std::string sSeparator = GetLocaleListSeparator();
    for (size_t uiComma = sNumbers.find(','); uiComma != std::string::npos;
         uiComma = sNumbers.find(',', uiComma + sSeparator.size()))
        sNumbers.replace(uiComma, 1, sSeparator);
    TDateTime when;
    when.SetTime(std::time(nullptr) + 120);
    const bool bSent = window.SendSms(
        sNumbers, "", "", std::u16string(uiCount, u'a'), sLater == "later" ? &when : nullptr, nullptr);
    Print(std::string("sms handed over ") + (bSent ? "1" : "0"));
}

// "editprofile [rows|delete ROW|add|ok|cancel]": opens the profile editor
// from the Account menu, or acts on the open one as a person would, then
// prints "editprofile rows <rows> busy <0|1>" ("editprofile none").
void DriveEditProfile(CPrintingWindow& window, const std::string& sArgument)
{
    if (sArgument.empty()) {
        window.PostMessage(Platform::WM_COMMAND, CZeriDarevoDlg::kPersonalProfileCommand);
        return;
    }
    CEditProfileDlg* pEditor = CEditProfileDlg::GetRunning();
    if (pEditor == nullptr) {
        Print("editprofile none");
        return;
    }
    if (sArgument.starts_with("delete "))
        pEditor->PostMessage(Platform::WM_COMMAND,
            CEditProfileDlg::kFirstButtonId + static_cast<Platform::UINT>(std::atoi(sArgument.c_str() + 7)));
    else if (sArgument == "add")
        pEditor->PostMessage(Platform::WM_COMMAND,
            CEditProfileDlg::kFirstButtonId + static_cast<Platform::UINT>(CPhoneInfoList::GetInstance().elements.size()));
    else if (sArgument == "ok" || sArgument == "cancel")
        pEditor->PostMessage(Platform::WM_COMMAND, sArgument == "ok" ? Platform::IDOK : Platform::IDCANCEL);
    Print("editprofile rows " + pEditor->DescribeRows() + " busy " + (pEditor->IsBusy() ? "1" : "0"));
}

// "adddialog [COUNTRY NUMBER TYPE|cancel]": picks the country (its numeric
// code), types the number and picks the type (1 home, 2 mobile) in the open
// add-number dialog and presses OK, then prints "adddialog waiting <0|1>
// markers <shown marker ids>" ("adddialog closed" once it ended).
void DriveAddNumber(const std::string& sArgument)
{
    CDialogAddPhonenumber* pDialog = CDialogAddPhonenumber::GetRunning();
    if (pDialog == nullptr) {
        Print("adddialog none");
        return;
    }
    const size_t uiFirst = sArgument.find(' ');
    const size_t uiLast = sArgument.rfind(' ');
    if (sArgument == "cancel") {
        pDialog->PostMessage(Platform::WM_COMMAND, Platform::IDCANCEL);
    } else if (uiFirst != std::string::npos && uiLast > uiFirst) {
        static_cast<CCountryComboBox*>(pDialog->GetDlgItem(CDialogAddPhonenumber::kCountryId))
            ->SelectCountry(static_cast<CVoipCommonTypes::ECountry>(std::atoi(sArgument.c_str())));
        pDialog->SetDlgItemText(CDialogAddPhonenumber::kNumberId, sArgument.substr(uiFirst + 1, uiLast - uiFirst - 1));
        static_cast<Platform::CComboBox*>(pDialog->GetDlgItem(CDialogAddPhonenumber::kTypeId))
            ->SetCurSel(std::atoi(sArgument.c_str() + uiLast + 1));
        pDialog->SendMessage(Platform::WM_COMMAND, Platform::IDOK);
    }
    if (CDialogAddPhonenumber::GetRunning() == nullptr) {
        Print("adddialog closed");
        return;
    }
    std::string sMarkers;
    for (const Platform::UINT uiId : {CDialogAddPhonenumber::kCountryErrorId, CDialogAddPhonenumber::kNumberErrorId,
             CDialogAddPhonenumber::kListedErrorId, CDialogAddPhonenumber::kTypeErrorId,
             CDialogAddPhonenumber::kAddFailedId})
        if (pDialog->GetDlgItem(uiId)->IsWindowVisible())
            sMarkers += " " + std::to_string(uiId);
    Print(std::string("adddialog waiting ") + (pDialog->IsWaiting() ? "1" : "0") + " markers" + sMarkers);
}

// "RECIPIENTS COUNT[|TEXT]": as a person writes an SMS in the pane and
// sends it.
void SendSmsFromPane(CPrintingWindow& window, const std::string& sArgument)
{
    const size_t uiBar = sArgument.find('|');
    const std::string sHead = sArgument.substr(0, uiBar);
    const size_t uiSpace = sHead.rfind(' ');
    const size_t uiCount = uiSpace == std::string::npos ? 0 : std::strtoul(sHead.c_str() + uiSpace + 1, nullptr, 10);
    window.SendMessage(Platform::WM_COMMAND, 1054);
    CChildDlgSms& pane = window.GetSmsPane();
    pane.GetDlgItem(CChildDlgSms::kRecipientsId)->SetWindowText(sHead.substr(0, uiSpace));
    pane.GetDlgItem(CChildDlgSms::kTextId)
        ->SetWindowText(std::string(uiCount, 'a') + (uiBar == std::string::npos ? "" : sArgument.substr(uiBar + 1)));
    std::string sCounter = pane.GetCounterText();
    if (const size_t uiBreak = sCounter.find("\r\n"); uiBreak != std::string::npos)
        sCounter.replace(uiBreak, 2, " ");
    Print("smspane counter " + sCounter + " send " + (pane.IsSendEnabled() ? "1" : "0"));
    pane.SendMessage(Platform::WM_COMMAND, CChildDlgSms::kSendId);
    Print("smspane pane " + std::to_string(window.GetCurrentPane()));
}

// The history pane's rows as a person sees them after pressing its button.
void PrintStart(CPrintingWindow& window)
{
    window.SendMessage(Platform::WM_COMMAND, 1050);
    CChildDlgStart& pane = window.GetStartPane();
    auto text = [&pane](Platform::UINT uiId) { return pane.GetDlgItem(uiId)->GetWindowText(); };
    Print("start count " + text(CChildDlgStart::kContactCountId) + " | credit " + text(CChildDlgStart::kCreditId)
        + " | expiry " + text(CChildDlgStart::kExpirationId) + " | link " + pane.GetAccountLink().GetURL());
}

void PrintLogonPanes(CPrintingWindow& window)
{
    CChildDlgLogon* pLogon = window.GetLogonPane();
    CChildDlgStarting* pProgress = window.GetProgressPane();
    if (pLogon == nullptr || pProgress == nullptr) {
        Print("panes none");
        return;
    }
    Print(std::string("panes logon ") + (pLogon->IsWindowVisible() ? "1" : "0") + " user "
        + pLogon->GetUserNameBox().GetWindowText() + " error "
        + (pLogon->IsErrorShown() ? pLogon->GetDlgItem(CChildDlgLogon::kErrorId)->GetWindowText() : "") + " | progress "
        + (pProgress->IsWindowVisible() ? "1" : "0"));
}

// Prints the progress pane's visibility and status whenever they change.
// The states reach the pane from the kernel, several of them within one
// turn of the user-interface thread on a busy machine, so the watcher takes
// them too: it listens from before the pane does, and the kernel hands each
// state to its listeners in that order, so when the watcher's copy comes the
// pane has taken every earlier state. A message it posts itself shows it the
// pane after the last one. Asked to hold, it keeps the thread from the
// state connecting until the kernel is logged on (at most kHoldMs), so the
// pane then takes the states of the way in one batch.
class CProgressWatch final : public Platform::IWindowProc
{
public:
    explicit CProgressWatch(CPrintingWindow& window)
        : m_window(window)
    {
    }

    void Start()
    {
        if (m_hWnd != Platform::kNoWindow)
            return;
        m_hWnd = Platform::CreateWindowHandle(*this);
        GetKernel().RegisterStateListener(true, m_hWnd, kStateMsg);
        Look();
    }
    void Hold() { m_bHold = true; }

    void WindowProc(
        Platform::HWND hWnd, Platform::UINT uiMsg, WPARAM wParam, LPARAM, Platform::TPayloadPtr&) override
    {
        Look();
        if (uiMsg != kStateMsg)
            return;
        if (m_bHold && wParam == CONNECTING) {
            m_bHold = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHoldMs);
            while (!GetKernel().IsLoggedOn() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Platform::PostMessage(hWnd, kLookMsg, 0, 0);
    }

private:
    static constexpr Platform::UINT kStateMsg = Platform::WM_APP + 0;
    static constexpr Platform::UINT kLookMsg = Platform::WM_APP + 1;
    static constexpr int kHoldMs = 30000;

    void Look()
    {
        CChildDlgStarting* pProgress = m_window.GetProgressPane();
        if (pProgress == nullptr)
            return;
        const std::string sNow
            = std::string("progress ") + (pProgress->IsWindowVisible() ? "1 " : "0 ") + pProgress->GetStatusText();
        if (sNow != m_sLast)
            Print(sNow);
        m_sLast = sNow;
    }

    CPrintingWindow& m_window;
    Platform::HWND m_hWnd = Platform::kNoWindow;
    std::string m_sLast;
    bool m_bHold = false;
};

// Kept to the end, as the window it watches.
CProgressWatch& ProgressWatch(CPrintingWindow& window)
{
    static CProgressWatch* pWatch = new CProgressWatch(window);
    return *pWatch;
}

void PrintHistory(CPrintingWindow& window)
{
    window.SendMessage(Platform::WM_COMMAND, 1055);
    const CHistoryListCtrl& list = window.GetHistoryPane().GetList();
    for (int i = 0; i < list.GetItemCount(); ++i) {
        const CHistoryListCtrl::TItem* pItem = list.GetItem(i);
        Print("history " + pItem->title + " | " + pItem->subtitle + " | " + pItem->line3 + " | icon "
            + std::to_string(pItem->icon));
    }
    Print("history end");
}

// "sms NUMBER state S cause C scheduled 0|1" per SMS of the history.
void PrintSms(CPrintingWindow& window)
{
    CHistoryStore& history = window.GetHistoryStore();
    uint32_t uiId = 0;
    for (bool bMore = history.GetFirst(uiId); bMore; bMore = history.GetNext(uiId)) {
        if (const TSmsRecord* pSms = history.GetSms(uiId))
            Print("sms " + pSms->otherPartyNumber + " state " + std::to_string(pSms->state) + " cause "
                + std::to_string(pSms->endCause) + " scheduled " + (pSms->scheduled ? "1" : "0"));
    }
    Print("sms end");
}

CChildDlgActiveCalls& ActiveCallsPane(CPrintingWindow& window)
{
    return static_cast<CChildDlgActiveCalls&>(*window.GetPane(CZeriDarevoDlg::kActiveCallsPaneIndex));
}

void PrintCallRows(CPrintingWindow& window)
{
    const CActiveCallListModel& model = ActiveCallsPane(window).GetList().Model();
    for (int i = 0; i < model.GetItemCount(); ++i) {
        const TActiveCallRow& row = *model.GetItem(i);
        Print("row " + std::to_string(row.iData) + " name " + row.Text(ECallRowText::Name) + " | status "
            + row.Text(ECallRowText::StatusLine1) + " | rate " + row.Text(ECallRowText::RateLine1) + " | duration "
            + row.Text(ECallRowText::Duration) + " | held " + (row.bOnHold ? "1" : "0"));
    }
    Print("rows end");
}

// Chooses the item of a text from the menu a window opens, as a person does;
// "<item>/<sub-item>" goes through a sub-menu.
class CChoosingMenuRunner : public Platform::IPopupMenuRunner
{
public:
    explicit CChoosingMenuRunner(std::string sItem)
        : m_sItem(std::move(sItem))
    {
        Platform::SetPopupMenuRunner(this);
    }
    ~CChoosingMenuRunner() override { Platform::SetPopupMenuRunner(nullptr); }
    Platform::UINT Run(const Platform::CMenu& menu, Platform::POINT, Platform::CWnd*) override
    {
        std::string sItems;
        Platform::UINT uiChosen = 0;
        const size_t uiSlash = m_sItem.find('/');
        const std::string sFirst = m_sItem.substr(0, uiSlash);
        for (const Platform::CMenu::TItem& item : menu.Items()) {
            sItems += (sItems.empty() ? "" : "|") + item.sText;
            if (item.sText != sFirst)
                continue;
            if (uiSlash == std::string::npos)
                uiChosen = item.uiId;
            else if (item.pSubMenu != nullptr)
                for (const Platform::CMenu::TItem& subItem : item.pSubMenu->Items())
                    if (subItem.sText == m_sItem.substr(uiSlash + 1))
                        uiChosen = subItem.uiId;
        }
        Print("menu " + sItems);
        return uiChosen;
    }

private:
    std::string m_sItem;
};

void ChooseFromCallMenu(CPrintingWindow& window, const std::string& sItem)
{
    CChildDlgActiveCalls& pane = ActiveCallsPane(window);
    if (pane.GetCallCount() == 0) {
        Print("no rows");
        return;
    }
    // A click on the first row selects it alone.
    const Platform::RECT row = pane.GetList().Model().GetRowRect(0);
    const Platform::LPARAM lPoint = Platform::MAKELPARAM(row.left + 100, row.top + 40);
    pane.GetList().SendMessage(Platform::WM_LBUTTONDOWN, 0, lPoint);
    pane.GetList().SendMessage(Platform::WM_LBUTTONUP, 0, lPoint);
    CChoosingMenuRunner runner(sItem);
    pane.SendMessage(Platform::WM_CONTEXTMENU, 0, 0);
}

// Once the outgoing request dialog runs: prints its heading ("addcontact
// heading <text>"), types the text when given and presses "Next >". A menu's
// command arrives after the menu closes, so the dialog is looked for again.
void SendOutgoingRequestOnceOpen(CPrintingWindow& window, const std::string& sText, int iTries = 500)
{
    QTimer::singleShot(iTries == 500 ? 0 : 10, [&window, sText, iTries] {
        CApproveContactOutDlg* pDialog = window.GetRequestDialog();
        if (pDialog == nullptr) {
            if (iTries > 0)
                SendOutgoingRequestOnceOpen(window, sText, iTries - 1);
            return;
        }
        Print("addcontact heading " + pDialog->GetDlgItemText(CApproveContactOutDlg::kHeadingId));
        if (!sText.empty())
            pDialog->GetDlgItem(CApproveContactOutDlg::kMessageId)->SetWindowText(sText);
        pDialog->SendMessage(Platform::WM_COMMAND, Platform::IDOK);
    });
}

// "Search for a Contact..." from the menu, the name typed, Search pressed.
constexpr Platform::UINT kSearchCommand = 32785;

void StartSearch(CPrintingWindow& window, const std::string& sName)
{
    window.SendMessage(Platform::WM_COMMAND, kSearchCommand);
    CSearchDlg* pDialog = window.GetCalls().GetSearchDialog();
    if (pDialog == nullptr) {
        Print("search none");
        return;
    }
    pDialog->SetDlgItemText(CSearchDlg::kNameId, sName);
    pDialog->SendMessage(Platform::WM_COMMAND, CSearchDlg::kSearchButton);
    Print("search started");
}

// Contacts > "Send Contacts to a Contact...": the recipients typed, the
// named users' rows moved to "Contacts to send" and Send pressed.
void SendContacts(CPrintingWindow& window, const std::string& sArgument)
{
    constexpr Platform::UINT kSendContactsCommand = 32930;
    std::istringstream words(sArgument);
    std::string sRecipients;
    words >> sRecipients;
    std::vector<std::string> users;
    for (std::string sUser; words >> sUser;)
        users.push_back(sUser);
    window.SendMessage(Platform::WM_COMMAND, kSendContactsCommand);
    CSendContactsDlg* pDialog = window.GetContactDialogs().GetSendDialog();
    if (pDialog == nullptr || !pDialog->IsWindowVisible()) {
        Print("sendcontacts none");
        return;
    }
    pDialog->SetDlgItemText(CSendContactsDlg::kRecipientsId, sRecipients);
    Platform::CListBox& all = pDialog->GetAllList();
    for (int i = 0; i < all.GetCount(); ++i) {
        const auto* psUser = reinterpret_cast<const std::string*>(all.GetItemData(i));
        all.SetSel(i, psUser != nullptr && std::find(users.begin(), users.end(), *psUser) != users.end());
    }
    pDialog->SendMessage(Platform::WM_COMMAND, CSendContactsDlg::kAddButton);
    const bool bEnabled = pDialog->GetDlgItem(CSendContactsDlg::kSendButton)->IsWindowEnabled();
    pDialog->SendMessage(Platform::WM_COMMAND, CSendContactsDlg::kSendButton);
    Print("sendcontacts rows " + std::to_string(pDialog->GetSendList().GetCount()) + " send " + (bEnabled ? "1" : "0"));
}

void PrintSearchRows(CPrintingWindow& window)
{
    CSearchDlg* pDialog = window.GetCalls().GetSearchDialog();
    if (pDialog != nullptr) {
        Platform::CListCtrl& list = pDialog->GetResults().GetList();
        for (int i = 0; i < list.GetItemCount(); ++i)
            Print("search row " + list.GetItemText(i, 0) + " | " + list.GetItemText(i, 1));
        Print(std::string("search searching ") + (pDialog->IsSearching() ? "1" : "0"));
    }
    Print("search end");
}

// The user's result row selected alone, its context menu opened and the
// item of that text chosen.
void ChooseFromResultsMenu(CPrintingWindow& window, CSearchResultsDlg* pResults, const std::string& sArgument)
{
    const size_t uiSpace = sArgument.find(' ');
    if (pResults == nullptr || uiSpace == std::string::npos) {
        Print("no rows");
        return;
    }
    const std::string sUser = sArgument.substr(0, uiSpace);
    Platform::CListCtrl& list = pResults->GetList();
    int iRow = -1;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        list.SetItemState(i, 0, Platform::LVIS_SELECTED);
        if (list.GetItemText(i, 0) == sUser)
            iRow = i;
    }
    if (iRow < 0) {
        Print("no row " + sUser);
        return;
    }
    list.SetItemState(iRow, Platform::LVIS_SELECTED, Platform::LVIS_SELECTED);
    const std::string sItem = sArgument.substr(uiSpace + 1);
    if (sItem == "Add to Contacts...")
        SendOutgoingRequestOnceOpen(window, {});
    CChoosingMenuRunner runner(sItem);
    pResults->SendMessage(Platform::WM_CONTEXTMENU, list.GetSafeHwnd(), 0);
}

void ChooseFromSearchMenu(CPrintingWindow& window, const std::string& sArgument)
{
    CSearchDlg* pDialog = window.GetCalls().GetSearchDialog();
    ChooseFromResultsMenu(window, pDialog != nullptr ? &pDialog->GetResults() : nullptr, sArgument);
}

// "Add a Contact..." from the menu.
constexpr Platform::UINT kAddContactCommand = 32931;

void OpenAddContact(CPrintingWindow& window)
{
    window.SendMessage(Platform::WM_COMMAND, kAddContactCommand);
    CAddContactV4Dlg* pDialog = window.GetCalls().GetAddContactDialog();
    const bool bVisible = pDialog != nullptr && pDialog->IsWindowVisible();
    Print(std::string("addopen visible ") + (bVisible ? "1" : "0"));
}

// "FIRST|LAST|NUMBER" typed into the phone page, then "Add Contact".
void AddPhoneContact(CPrintingWindow& window, const std::string& sArgument)
{
    CAddContactV4Dlg* pDialog = window.GetCalls().GetAddContactDialog();
    const size_t uiFirst = sArgument.find('|');
    const size_t uiSecond = uiFirst == std::string::npos ? uiFirst : sArgument.find('|', uiFirst + 1);
    if (pDialog == nullptr || uiSecond == std::string::npos) {
        Print("addphone sent 0");
        return;
    }
    CAddContactPagePSTN& page = pDialog->GetPhonePage();
    page.SetDlgItemText(CAddContactPagePSTN::kFirstNameId, sArgument.substr(0, uiFirst));
    page.SetDlgItemText(CAddContactPagePSTN::kLastNameId, sArgument.substr(uiFirst + 1, uiSecond - uiFirst - 1));
    page.SetDlgItemText(CAddContactPagePSTN::kNumberIds[0], sArgument.substr(uiSecond + 1));
    page.SendMessage(Platform::WM_COMMAND, CAddContactPagePSTN::kAddButton);
    Print(std::string("addphone sent ") + (pDialog->GetAddQueryId() != 0 ? "1" : "0"));
}

void StartAddContactSearch(CPrintingWindow& window, const std::string& sText)
{
    CAddContactV4Dlg* pDialog = window.GetCalls().GetAddContactDialog();
    if (pDialog == nullptr) {
        Print("addsearch none");
        return;
    }
    pDialog->SendMessage(Platform::WM_COMMAND, CAddContactV4Dlg::kAccountRadio);
    CAddContactPageP2P& page = pDialog->GetAccountPage();
    page.SetDlgItemText(CAddContactPageP2P::kSearchTextId, sText);
    page.SendMessage(Platform::WM_COMMAND, CAddContactPageP2P::kSearchButton);
    Print("addsearch started");
}

void PrintAddContactRows(CPrintingWindow& window)
{
    CAddContactV4Dlg* pDialog = window.GetCalls().GetAddContactDialog();
    if (pDialog != nullptr) {
        Platform::CListCtrl& list = pDialog->GetResults().GetList();
        for (int i = 0; i < list.GetItemCount(); ++i)
            Print("add row " + list.GetItemText(i, 0) + " | " + list.GetItemText(i, 1));
        Print(std::string("add searching ") + (pDialog->IsSearching() ? "1" : "0"));
    }
    Print("add end");
}

// The speed-dial dialog, once it shows, as a person fills it: the number
// typed in, then OK.
void FillSpeedDialWhenShown(const QString& sNumber, int iTries)
{
    QTimer::singleShot(10, [sNumber, iTries]() {
        for (QWidget* pTop : QApplication::topLevelWidgets()) {
            if (!pTop->isVisible() || pTop->windowTitle() != "Set Speed-Dial number")
                continue;
            if (auto* pEdit = pTop->findChild<QLineEdit*>())
                pEdit->setText(sNumber);
            for (QPushButton* pButton : pTop->findChildren<QPushButton*>())
                if (pButton->text() == "OK")
                    pButton->click();
            return;
        }
        if (iTries > 0)
            FillSpeedDialWhenShown(sNumber, iTries - 1);
    });
}

// "USER NUMBER": the user's row selected in the contacts pane, its popup's
// "Set Speed-Dial..." chosen and the number given in the dialog.
void SetSpeedDial(CPrintingWindow& window, const std::string& sArgument)
{
    const size_t uiSpace = sArgument.find(' ');
    const std::string sUser = sArgument.substr(0, uiSpace);
    auto& contacts = static_cast<CChildDlgContacts&>(*window.GetPane(CZeriDarevoDlg::kContactsPaneIndex));
    CContactListModel& model = contacts.GetList().Model();
    CContactListModel::TItem* pRow = model.FindContact(sUser, TContact::kAccount);
    if (pRow == nullptr) {
        Print("no row " + sUser);
        return;
    }
    model.DeselectAll();
    model.SelectItem(pRow, true);
    window.ShowPane(static_cast<int>(CCallControl::kContactsPane));
    FillSpeedDialWhenShown(
        QString::fromStdString(uiSpace == std::string::npos ? std::string() : sArgument.substr(uiSpace + 1)), 500);
    CChoosingMenuRunner runner("Set Speed-Dial...");
    contacts.SendMessage(Platform::WM_CONTEXTMENU, 0, 0);
    Print("speeddial set");
}

// "ROW ITEM": the row selected alone in the contacts pane, its popup opened
// and the item chosen as a person does.
void ChooseFromContactMenu(CPrintingWindow& window, const std::string& sArgument)
{
    const size_t uiSpace = sArgument.find(' ');
    const std::string sRow = sArgument.substr(0, uiSpace);
    auto& contacts = static_cast<CChildDlgContacts&>(*window.GetPane(CZeriDarevoDlg::kContactsPaneIndex));
    CContactListModel& model = contacts.GetList().Model();
    CContactListModel::TItem* pRow = nullptr;
    if (sRow.starts_with("group:"))
        pRow = model.FindGroup(std::atoi(sRow.c_str() + 6));
    else if (sRow != "-" && (pRow = model.FindContact(sRow, TContact::kAccount)) == nullptr)
        pRow = model.FindContact(sRow, TContact::kPhone);
    if (pRow == nullptr && sRow != "-") {
        Print("no row " + sRow);
        return;
    }
    model.DeselectAll();
    if (pRow != nullptr)
        model.SelectItem(pRow, true);
    window.ShowPane(static_cast<int>(CCallControl::kContactsPane));
    CChoosingMenuRunner runner(uiSpace == std::string::npos ? std::string() : sArgument.substr(uiSpace + 1));
    contacts.SendMessage(Platform::WM_CONTEXTMENU, 0, 0);
}

// The text typed into the group-name editor the list has open, then Enter.
void TypeGroupName(CPrintingWindow& window, const std::string& sText)
{
    auto& contacts = static_cast<CChildDlgContacts&>(*window.GetPane(CZeriDarevoDlg::kContactsPaneIndex));
    CContactListCtrl& list = contacts.GetList();
    if (list.GetEditItem() == nullptr || !CContactListModel::IsHeader(list.GetEditItem())) {
        Print("groupname 0");
        return;
    }
    list.GroupNameEdit().SetWindowText(sText);
    list.EndEditing(true);
    Print("groupname 1");
}

// "USER GROUP": what the contact list sends its owner for a drop of the
// user's row on the group's header.
void DropContactOnGroup(CPrintingWindow& window, const std::string& sArgument)
{
    const size_t uiSpace = sArgument.find(' ');
    auto& contacts = static_cast<CChildDlgContacts&>(*window.GetPane(CZeriDarevoDlg::kContactsPaneIndex));
    CContactListCtrl::TContactRef contact {sArgument.substr(0, uiSpace), TContact::kAccount};
    int32_t iGroup = uiSpace == std::string::npos ? 0 : std::atoi(sArgument.c_str() + uiSpace + 1);
    contacts.SendMessage(CChildDlgContacts::kListMessages[CContactListCtrl::kContactDropped],
        reinterpret_cast<Platform::WPARAM>(&contact), reinterpret_cast<Platform::LPARAM>(&iGroup));
    Print("dropped");
}

void PressDialPadKey(CPrintingWindow& window, char cKey)
{
    window.SendMessage(Platform::WM_COMMAND, 1052);
    for (Platform::UINT uiId = CChildDlgNumpad::kFirstKeyId; uiId <= CChildDlgNumpad::kLastKeyId; ++uiId)
        if (CChildDlgNumpad::KeyOf(uiId) == cKey)
            window.GetPane(CZeriDarevoDlg::kNumpadPaneIndex)->SendMessage(Platform::WM_COMMAND, uiId);
    Print("numpad dial " + window.GetDialNumber());
}

// As a person fills the destination in and points at Call.
void FillDirectCall(CPrintingWindow& window, const std::string& sDestination)
{
    window.SendMessage(Platform::WM_COMMAND, 1053);
    CChildDlgDirectCall& pane = window.GetDirectCallPane();
    pane.GetDlgItem(CChildDlgDirectCall::kDestinationId)->SetWindowText(sDestination);
    Platform::CWnd& call = *pane.GetDlgItem(CChildDlgDirectCall::kCallId);
    Platform::MSG move {call.GetSafeHwnd(), Platform::WM_MOUSEMOVE, 0, Platform::MAKELPARAM(4, 4)};
    static_cast<Platform::CWnd&>(pane).PreTranslateMessage(&move);
    auto& callers = static_cast<Platform::CComboBox&>(*pane.GetDlgItem(CChildDlgDirectCall::kCallerId));
    std::string sList;
    for (int i = 0; i < callers.GetCount(); ++i) {
        std::string sEntry;
        callers.GetLBText(i, sEntry);
        sList += (i == 0 ? "" : "|") + sEntry;
    }
    Print("directcall caller " + pane.GetCallerNumber() + " list " + sList + " call "
        + (call.IsWindowEnabled() ? "1" : "0"));
}

void PrintDashboard(CPrintingWindow& window)
{
    window.SendMessage(Platform::WM_COMMAND, CZeriDarevoDlg::kDashboardCommand);
    CDashboardExpert& view = window.GetDashboard().GetExpertView();
    Print("dashboard delay " + view.GetGauge(CDashboardExpert::SpeakerBuffer).GetText() + " short "
        + view.GetGauge(CDashboardExpert::ShortTermDelay).GetText() + " long "
        + view.GetGauge(CDashboardExpert::LongTermDelay).GetText() + " rate "
        + view.GetGauge(CDashboardExpert::ReceiveRate).GetText() + " loss "
        + view.GetGauge(CDashboardExpert::LossRate).GetText() + " lost "
        + view.GetDlgItemText(CDashboardExpert::kLostPacketsId));
}

// "USER PASSWORD EMAIL": the log-on dialog's new-account page filled in as
// a person would, the image's code read from its drawing, then OK.
// The new-account page filled in from "<user> <password> <email>", the
// image's code too.
void FillNewAccountForm(CLogonDlgV2New& page, const std::string& sArgument)
{
    std::istringstream words(sArgument);
    std::string sUser;
    std::string sPassword;
    std::string sEmail;
    words >> sUser >> sPassword >> sEmail;
    page.SetDlgItemText(CLogonDlgV2New::kUserNameId, sUser);
    page.SetDlgItemText(CLogonDlgV2New::kPasswordId, sPassword);
    page.SetDlgItemText(CLogonDlgV2New::kRetypedId, sPassword);
    page.SetDlgItemText(CLogonDlgV2New::kEmailId, sEmail);
    CCaptchaCtrl& captcha = page.GetCaptcha();
    captcha.SetLength(CLogonDlgV2New::kImageLength);
    Platform::CFakeDc dc;
    captcha.Draw(dc, Platform::RECT {0, 0, 165, 45});
    std::string sCode;
    for (const std::string& sDrawn : dc.Log()) {
        if (sDrawn.rfind("[mem] Text ", 0) == 0)
            sCode += sDrawn.back();
    }
    page.SetDlgItemText(CLogonDlgV2New::kImageTextId, sCode);
}

void RegisterFromDialog(const std::string& sArgument)
{
    CLogonDlgV2& dialog = CLogonDlgV2::GetInstance();
    if (dialog.GetSafeHwnd() == Platform::kNoWindow) {
        Print("dialog closed");
        return;
    }
    dialog.ShowPage(CLogonDlgV2::kNewPage);
    FillNewAccountForm(dialog.GetNewPage(), sArgument);
    dialog.PostMessage(Platform::WM_COMMAND, Platform::IDOK);
}
// The first-run wizard while "wizard" (Help's "Getting Started...") shows it.
void DriveGettingStarted(CPrintingWindow& window, const std::string& sCommand, const std::string& sArgument)
{
    if (sCommand == "firstrun") {
        window.PostMessage(Platform::WM_COMMAND, kGettingStartedCommand);
        return;
    }
    CGettingStarted* pWizard = GetOpenGettingStarted();
    if (pWizard == nullptr) {
        Print("firstrun none");
        return;
    }
    const auto shown = [pWizard](Platform::UINT uiId) {
        return std::string(pWizard->GetDlgItem(uiId)->IsWindowVisible() ? "1" : "0");
    };
    if (sCommand == "firstrun-show") {
        Print("firstrun entry " + std::to_string(pWizard->GetCurrentEntry()) + " | next "
            + shown(CGettingStarted::kNextButton) + " "
            + pWizard->GetDlgItem(CGettingStarted::kNextButton)->GetWindowText() + " | previous "
            + shown(CGettingStarted::kPreviousButton) + " | skip " + shown(CGettingStarted::kSkipButton)
            + " | abort " + shown(CGettingStarted::kAbortButton));
    } else if (sCommand == "firstrun-choose") {
        pWizard->GetIntroductionPage().Choose(sArgument == "existing" ? CGettingStartedIntroductionDlg::kExistingUser
                                                                      : CGettingStartedIntroductionDlg::kNewUser);
    } else if (sCommand == "firstrun-form") {
        FillNewAccountForm(pWizard->GetCreateAccountPage(), sArgument);
    } else {
        const std::pair<const char*, Platform::UINT> buttons[] = {{"firstrun-next", CGettingStarted::kNextButton},
            {"firstrun-previous", CGettingStarted::kPreviousButton}, {"firstrun-skip", CGettingStarted::kSkipButton},
            {"firstrun-abort", CGettingStarted::kAbortButton}, {"firstrun-close", Platform::IDCANCEL}};
        for (const auto& [pszCommand, uiId] : buttons) {
            if (sCommand == pszCommand)
                pWizard->PostMessage(Platform::WM_COMMAND, uiId);
        }
    }
}

// The options sheet accepted with one integer option set: "NAME=VALUE".
class CScriptedOptionsSheet final : public IOptionsDialogs
{
public:
    explicit CScriptedOptionsSheet(const std::string& sSetting)
        : m_sName(sSetting.substr(0, sSetting.find('=')))
        , m_iValue(std::atoi(sSetting.substr(sSetting.find('=') + 1).c_str()))
    {
    }
    bool RunOptionsSheet(Platform::CWnd&, int, TOptionsPages& pages) override
    {
        for (const CAppOptions::TEntry& entry : CAppOptions::GetTable()) {
            if (entry.eKind == CAppOptions::EKind::Integer && m_sName == entry.pszName) {
                entry.integer(pages.options) = m_iValue;
                Print("options " + m_sName + " " + std::to_string(m_iValue));
                return true;
            }
        }
        Print("no option " + m_sName);
        return false;
    }
    bool RunAudioWizard(Platform::CWnd&, std::string&, std::string&, std::string&) override { return false; }

private:
    std::string m_sName;
    int m_iValue;
};

void SetOption(CPrintingWindow& window, const std::string& sSetting)
{
    CScriptedOptionsSheet sheet(sSetting);
    window.UseOptionsSeams(nullptr, &sheet);
    window.SendMessage(Platform::WM_COMMAND, CZeriDarevoDlg::kOptionsCommand);
    window.UseOptionsSeams(nullptr, nullptr);
}

void SetForwarding(CPrintingWindow& window, const std::string& sDestination)
{
    QTimer::singleShot(0, [sDestination] {
        for (QWidget* pTop : QApplication::topLevelWidgets()) {
            Platform::CWindowRecord* pRecord = pTop->isVisible() ? Platform::CWindowRecord::FromWidget(pTop) : nullptr;
            auto* pSheet = pRecord != nullptr ? dynamic_cast<COptionsSheetV2*>(pRecord->Object()) : nullptr;
            if (pSheet == nullptr)
                continue;
            if (!sDestination.empty())
                pSheet->m_pageCallSettings.SetDlgItemText(COptionsPageCallSettings::kDestinationEdit, sDestination);
            pSheet->SendMessage(Platform::WM_COMMAND, Platform::IDOK);
            return;
        }
    });
    window.UseOptionsSeams(nullptr, nullptr);
    window.SendMessage(Platform::WM_COMMAND, CZeriDarevoDlg::kOptionsCommand);
    Print("forward done");
}

void PrintAccountMenu(CPrintingWindow& window)
{
    Platform::CMenu* pAccount = window.GetMenuBar().GetSubMenu(0);
    window.SendMessage(Platform::WM_INITMENUPOPUP, static_cast<WPARAM>(pAccount->GetSafeHmenu()));
    std::string sLine = "account-menu";
    for (const Platform::UINT uiId : {CZeriDarevoDlg::kAccountSignInCommand, CZeriDarevoDlg::kRegisterCommand}) {
        const bool bEnabled = (pAccount->GetMenuState(uiId, Platform::MF_BYCOMMAND) & Platform::MF_GRAYED) == 0;
        sLine += " " + std::to_string(uiId) + ":" + (bEnabled ? "1" : "0");
    }
    Print(sLine);
}

// The options sheet that is open now, if any.
COptionsSheetV2* FindOptionsSheet()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        Platform::CWindowRecord* pRecord = pWidget->isVisible() ? Platform::CWindowRecord::FromWidget(pWidget) : nullptr;
        if (auto* pSheet = pRecord != nullptr ? dynamic_cast<COptionsSheetV2*>(pRecord->Object()) : nullptr)
            return pSheet;
    }
    return nullptr;
}

void PrintHistoryView()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        Platform::CWindowRecord* pRecord = pWidget->isVisible() ? Platform::CWindowRecord::FromWidget(pWidget) : nullptr;
        const auto* pFrame = pRecord != nullptr ? dynamic_cast<CChatHistoryFrame*>(pRecord->Object()) : nullptr;
        if (pFrame == nullptr)
            continue;
        if (pFrame->IsLoading()) {
            Print("historyview loading");
        } else {
            for (const QTextBrowser* pView : pWidget->findChildren<QTextBrowser*>())
                for (const QString& sLine : pView->toPlainText().split(QChar('\n')))
                    Print("historyview " + sLine.toStdString());
        }
        Print("historyview end");
        return;
    }
    Print("historyview none");
    Print("historyview end");
}

void PrintConnectionStatus()
{
    COptionsSheetV2* pSheet = FindOptionsSheet();
    if (pSheet == nullptr) {
        Print("connection none");
        return;
    }
    std::string sText = pSheet->m_pageConnection.GetDlgItemText(COptionsPageConnection::kStatusText);
    for (size_t i = sText.find('\n'); i != std::string::npos; i = sText.find('\n', i))
        sText.replace(i, 1, " | ");
    Print("connection " + sText);
}

void PrintBandwidthTest()
{
    CBandwidthTestParentDlg* pDialog = GetOpenBandwidthTestDialog();
    if (pDialog == nullptr || pDialog->GetSafeHwnd() == Platform::kNoWindow) {
        Print("bandwidth none");
        return;
    }
    CBandwidthTestDlg& page = pDialog->GetPage();
    const auto row = [&page](Platform::UINT uiBar, Platform::UINT uiText) {
        auto* pBar = static_cast<Platform::CProgressCtrl*>(page.GetDlgItem(uiBar));
        return std::to_string(pBar->GetPos()) + " " + page.GetDlgItemText(uiText);
    };
    Print("bandwidth state " + std::to_string(page.GetTestState()) + " busy " + (page.IsPageBusy() ? "1" : "0")
        + " up " + row(CBandwidthTestDlg::kUploadBar, CBandwidthTestDlg::kUploadText) + " | down "
        + row(CBandwidthTestDlg::kDownloadBar, CBandwidthTestDlg::kDownloadText) + " | voice "
        + row(CBandwidthTestDlg::kVoiceBar, CBandwidthTestDlg::kVoiceText) + " | delay "
        + page.GetDlgItemText(CBandwidthTestDlg::kDelayText) + " | loss "
        + page.GetDlgItemText(CBandwidthTestDlg::kLossText) + " | stars " + std::to_string(page.GetShownRating()));
}

// "approval [yes|no|profile]": the open approval dialog of an incoming
// contact request ("approval open 0", or "approval open 1 | <message>"),
// then its button pressed; "profile" also prints the profile dialog.
void DriveApproval(CPrintingWindow& window, const std::string& sAction)
{
    CApproveContactInDlg* pDialog = window.GetApprovalDialog();
    if (pDialog == nullptr) {
        Print("approval open 0");
        return;
    }
    Print("approval open 1 | " + pDialog->GetDlgItemText(CApproveContactInDlg::kMessageId));
    if (sAction == "yes" || sAction == "no")
        pDialog->SendMessage(Platform::WM_COMMAND, sAction == "yes" ? Platform::IDOK : Platform::IDCANCEL);
    else if (sAction == "profile")
        pDialog->SendMessage(Platform::WM_COMMAND, CApproveContactInDlg::kViewProfileButton);
}

void PrintProfile(CPrintingWindow& window)
{
    CProfileDlg* pProfile = window.GetProfileDialog();
    const bool bVisible = pProfile != nullptr && pProfile->IsWindowVisible();
    Print(std::string("profile visible ") + (bVisible ? "1" : "0") + " caption "
        + (bVisible ? pProfile->GetWindowText() : std::string()));
}

// "USER [TEXT]": the outgoing request for the user, its message typed when
// given, then "Next >"; "addcontact heading <text>" and "addcontact sent
// <0|1>".
void AddContactWithRequest(CPrintingWindow& window, const std::string& sArgument)
{
    const size_t uiSpace = sArgument.find(' ');
    TContact contact;
    contact.kind = TContact::kAccount;
    contact.userName = sArgument.substr(0, uiSpace);
    const std::string sText = uiSpace == std::string::npos ? std::string() : sArgument.substr(uiSpace + 1);
    SendOutgoingRequestOnceOpen(window, sText);
    Print(std::string("addcontact sent ") + (window.AskAddContact(contact) ? "1" : "0"));
}

void Command(CPrintingWindow& window, const std::string& sLine)
{
    const size_t uiSpace = sLine.find(' ');
    const std::string sCommand = sLine.substr(0, uiSpace);
    const std::string sArgument = uiSpace == std::string::npos ? std::string() : sLine.substr(uiSpace + 1);
    if (sCommand == "call" && !sArgument.empty()) {
        CCallControl::TCallRequest request;
        request.sDestination = sArgument;
        int32_t iCallId = -1;
        request.piCallId = &iCallId;
        Print(window.GetCallControl().StartCall(request) ? "call started " + std::to_string(iCallId) : "call refused");
    } else if (sCommand == "answer") {
        TTaskbarButton answer;
        answer.iCommand = 0;
        answer.sCaption = "A";
        answer.iValue = window.RingingCall();
        Platform::SendNotifyMessage(window.GetSafeHwnd(), CZeriDarevoDlg::kTaskbarButtonMsg, 0,
            reinterpret_cast<LPARAM>(&answer));
    } else if (sCommand == "hangup") {
        window.GetCallControl().EndSelectedCalls("Hangup", 1);
    } else if (sCommand == "show") {
        Show(window, sArgument);
    } else if (sCommand == "logoff") {
        GetKernel().Logoff(0, "User logged off");
    } else if (sCommand == "contacts") {
        auto* pPane = static_cast<CChildDlgContacts*>(window.GetPane(CZeriDarevoDlg::kContactsPaneIndex));
        PrintRows(pPane->GetList().Model().Tree(), -1);
        Print("contacts end");
    } else if (sCommand == "dialog") {
        CLogonDlgV2& dialog = CLogonDlgV2::GetInstance();
        Print(std::string("dialog open ") + (dialog.GetSafeHwnd() != Platform::kNoWindow ? "1" : "0") + " page "
            + std::to_string(dialog.GetCurrentPage()));
    } else if (sCommand == "dialog-logon" && sArgument.find(' ') != std::string::npos) {
        CLogonDlgV2& dialog = CLogonDlgV2::GetInstance();
        if (dialog.GetSafeHwnd() == Platform::kNoWindow) {
            Print("dialog closed");
            return;
        }
        CLogonDlgV2Existing& page = dialog.GetExistingPage();
        page.SetDlgItemText(kUserNameBox, sArgument.substr(0, sArgument.find(' ')));
        page.SetDlgItemText(kPasswordBox, sArgument.substr(sArgument.find(' ') + 1));
        dialog.PostMessage(Platform::WM_COMMAND, Platform::IDOK);
    } else if (sCommand == "dialog-register" && !sArgument.empty()) {
        RegisterFromDialog(sArgument);
    } else if (sCommand == "account") {
        Print("account " + GetAccountStore().GetUserName());
    } else if (sCommand == "busy") {
        CBusyDlg& busy = CLogonDlgV2::GetInstance().GetBusyDialog();
        Print(std::string("busy open ") + (busy.GetSafeHwnd() != Platform::kNoWindow && busy.IsWindowVisible() ? "1" : "0"));
    } else if (sCommand == "busy-abort") {
        CBusyDlg& busy = CLogonDlgV2::GetInstance().GetBusyDialog();
        if (busy.GetSafeHwnd() == Platform::kNoWindow) {
            Print("busy closed");
            return;
        }
        busy.PostMessage(Platform::WM_COMMAND, CBusyDlg::kAbortButton);
    } else if (sCommand == "approval") {
        DriveApproval(window, sArgument);
    } else if (sCommand == "profile") {
        PrintProfile(window);
    } else if (sCommand == "addcontact" && !sArgument.empty()) {
        AddContactWithRequest(window, sArgument);
    } else if (sCommand == "openchat" && !sArgument.empty()) {
        ActOnContactRow(window, sArgument, false);
    } else if (sCommand == "callcontact" && !sArgument.empty()) {
        ActOnContactRow(window, sArgument, true);
    } else if (sCommand == "speeddial" && !sArgument.empty()) {
        SetSpeedDial(window, sArgument);
    } else if (sCommand == "contactmenu" && !sArgument.empty()) {
        ChooseFromContactMenu(window, sArgument);
    } else if (sCommand == "groupname") {
        TypeGroupName(window, sArgument);
    } else if (sCommand == "dropcontact" && !sArgument.empty()) {
        DropContactOnGroup(window, sArgument);
    } else if (sCommand == "say" || sCommand == "transcript" || sCommand == "closechat") {
        const size_t uiText = sArgument.find(' ');
        CChatDlg* pChat = window.GetChatWindows().FindByUser(sArgument.substr(0, uiText));
        if (pChat == nullptr) {
            Print("no chat " + sArgument);
        } else if (sCommand == "say" && uiText != std::string::npos) {
            pChat->GetDlgItem(IDC_CHAT_INPUT)->SetWindowText(sArgument.substr(uiText + 1));
            pChat->SendMessage(Platform::WM_COMMAND, IDC_CHAT_SEND);
        } else if (sCommand == "transcript") {
            const std::string& sText = pChat->GetTranscript();
            for (size_t uiStart = 0; uiStart < sText.size();) {
                const size_t uiEnd = std::min(sText.find("\r\n", uiStart), sText.size());
                Print("transcript " + sText.substr(uiStart, uiEnd - uiStart));
                uiStart = uiEnd + 2;
            }
            Print("transcript end");
        } else if (sCommand == "closechat") {
            pChat->SendMessage(Platform::WM_CLOSE);
        }
    } else if (sCommand == "sms" && !sArgument.empty()) {
        SendSms(window, sArgument);
    } else if (sCommand == "smspane" && !sArgument.empty()) {
        SendSmsFromPane(window, sArgument);
    } else if (sCommand == "yesno" && (sArgument == "yes" || sArgument == "no" || sArgument == "hold")) {
        g_eYesNo = sArgument == "yes" ? EYesNo::Yes : sArgument == "no" ? EYesNo::Ok : EYesNo::Hold;
        Print("yesno " + sArgument);
    } else if (sCommand == "wizard") {
        DriveWizard(sArgument);
    } else if (sCommand == "editprofile") {
        DriveEditProfile(window, sArgument);
    } else if (sCommand == "adddialog") {
        DriveAddNumber(sArgument);
    } else if (sCommand == "logonpane") {
        window.ShowLogonPane({});
        ProgressWatch(window).Start();
    } else if (sCommand == "logonpane-hold") {
        ProgressWatch(window).Hold();
    } else if (sCommand == "logonpane-logon" && sArgument.find(' ') != std::string::npos) {
        CChildDlgLogon* pPane = window.GetLogonPane();
        if (pPane == nullptr) {
            Print("logonpane none");
            return;
        }
        pPane->GetUserNameBox().SetWindowText(sArgument.substr(0, sArgument.find(' ')));
        pPane->SetDlgItemText(CChildDlgLogon::kPasswordId, sArgument.substr(sArgument.find(' ') + 1));
        pPane->SendMessage(Platform::WM_COMMAND, CChildDlgLogon::kLogonId);
    } else if (sCommand == "panes") {
        PrintLogonPanes(window);
    } else if (sCommand == "smslist") {
        PrintSms(window);
    } else if (sCommand == "start") {
        PrintStart(window);
    } else if (sCommand == "startlink") {
        window.GetStartPane().SendMessage(WM_HYPERLINK_CLICKED, CChildDlgStart::kAccountLinkId, 0);
    } else if (sCommand == "history") {
        PrintHistory(window);
    } else if (sCommand == "historyview") {
        PrintHistoryView();
    } else if (sCommand == "search" && !sArgument.empty()) {
        StartSearch(window, sArgument);
    } else if (sCommand == "sendcontacts" && !sArgument.empty()) {
        SendContacts(window, sArgument);
    } else if (sCommand == "searchrows") {
        PrintSearchRows(window);
    } else if (sCommand == "searchmenu" && !sArgument.empty()) {
        ChooseFromSearchMenu(window, sArgument);
    } else if (sCommand == "addopen") {
        OpenAddContact(window);
    } else if (sCommand == "addphone" && !sArgument.empty()) {
        AddPhoneContact(window, sArgument);
    } else if (sCommand == "addsearch" && !sArgument.empty()) {
        StartAddContactSearch(window, sArgument);
    } else if (sCommand == "addrows") {
        PrintAddContactRows(window);
    } else if (sCommand == "addmenu" && !sArgument.empty()) {
        CAddContactV4Dlg* pDialog = window.GetCalls().GetAddContactDialog();
        ChooseFromResultsMenu(window, pDialog != nullptr ? &pDialog->GetResults() : nullptr, sArgument);
    } else if (sCommand == "searchclose") {
        if (CSearchDlg* pDialog = window.GetCalls().GetSearchDialog())
            pDialog->SendMessage(Platform::WM_CLOSE);
        Print("search closed");
    } else if (sCommand == "rows") {
        PrintCallRows(window);
    } else if (sCommand == "callmenu" && !sArgument.empty()) {
        ChooseFromCallMenu(window, sArgument);
    } else if (sCommand == "traymenu" && !sArgument.empty()) {
        Print("tray status " + std::to_string(window.GetTray().GetStatus()));
        CChoosingMenuRunner runner(sArgument);
        window.GetTray().OnNotify(Platform::WM_RBUTTONUP);
    } else if (const int iStatusCommand = std::atoi(sArgument.c_str());
               sCommand == "status" && iStatusCommand >= 32819 && iStatusCommand <= 32827) {
        window.SendMessage(Platform::WM_COMMAND, static_cast<WPARAM>(iStatusCommand));
    } else if (sCommand == "options" && sArgument.find('=') != std::string::npos) {
        SetOption(window, sArgument);
    } else if (sCommand == "forward") {
        SetForwarding(window, sArgument);
    } else if (const int iAccountCommand = std::atoi(sArgument.c_str());
               sCommand == "menu"
               && (iAccountCommand == 33199 || iAccountCommand == 32810 || iAccountCommand == 32790
                   || iAccountCommand == 32789)) {
        // Posted: the command may run the log-on dialog's own loop.
        window.PostMessage(Platform::WM_COMMAND, static_cast<WPARAM>(iAccountCommand));
    } else if (sCommand == "account-menu") {
        PrintAccountMenu(window);
    } else if (sCommand == "dashboard") {
        PrintDashboard(window);
    } else if (sCommand == "bandwidth") {
        window.PostMessage(Platform::WM_COMMAND, kBandwidthTestCommand);
    } else if (sCommand == "connection") {
        window.PostMessage(Platform::WM_COMMAND, CZeriDarevoDlg::kOptionsCommand);
    } else if (sCommand == "connection-show") {
        PrintConnectionStatus();
    } else if (sCommand == "connection-close") {
        if (COptionsSheetV2* pSheet = FindOptionsSheet(); pSheet != nullptr)
            pSheet->PostMessage(Platform::WM_COMMAND, Platform::IDCANCEL);
    } else if (sCommand == "bandwidth-show") {
        PrintBandwidthTest();
    } else if ((sCommand == "bandwidth-start" || sCommand == "bandwidth-close")
        && GetOpenBandwidthTestDialog() != nullptr) {
        GetOpenBandwidthTestDialog()->PostMessage(Platform::WM_COMMAND,
            sCommand == "bandwidth-start" ? CBandwidthTestParentDlg::kStartButton : Platform::IDOK);
    } else if (sCommand.rfind("firstrun", 0) == 0) {
        DriveGettingStarted(window, sCommand, sArgument);
    } else if (sCommand == "testcall") {
        DriveTestCall(window, sArgument);
    } else if (sCommand == "numpad" && sArgument.size() == 1) {
        PressDialPadKey(window, sArgument[0]);
    } else if (sCommand == "dialfield") {
        Print("dialfield " + window.GetDialNumber() + " visible " + (window.IsWindowVisible() ? "1" : "0"));
    } else if (sCommand == "directcall" && !sArgument.empty()) {
        FillDirectCall(window, sArgument);
    } else if (sCommand == "directcall-caller" && !sArgument.empty()) {
        CChildDlgDirectCall& pane = window.GetDirectCallPane();
        pane.GetDlgItem(CChildDlgDirectCall::kCallerId)->SetWindowText(sArgument);
        pane.SendMessage(Platform::WM_COMMAND,
            Platform::MAKEWPARAM(CChildDlgDirectCall::kCallerId, Platform::CBN_EDITCHANGE));
        Print("directcall access " + pane.GetAccessNumber());
    } else if (sCommand == "directcall-tip") {
        Print("directcall tip " + window.GetDirectCallPane().GetCallTip());
    } else if (sCommand == "directcall-call") {
        window.GetDirectCallPane().SendMessage(Platform::WM_COMMAND, CChildDlgDirectCall::kCallId);
    } else if ((sCommand == "backup" || sCommand == "restore") && !sArgument.empty()) {
        g_fileChooser.sPath = sArgument;
        Platform::SetFileChooser(&g_fileChooser);
        // Posted: the restore's question runs a loop of its own.
        window.PostMessage(Platform::WM_COMMAND,
            sCommand == "backup" ? CZeriDarevoDlg::kBackupContactsCommand : CZeriDarevoDlg::kRestoreContactsCommand);
    } else if (sCommand == "figures") {
        PrintFigures(window);
    } else if (sCommand == "exit") {
        window.SendMessage(Platform::WM_COMMAND, CZeriDarevoDlg::kExitCommand);
    } else if (sCommand == "quit") {
        QCoreApplication::exit(0);
    } else {
        Print("unknown command " + sCommand);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A headless peer: it needs no display unless one is asked for.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    const std::string sUser = Testing::CommandLineOption("user", "");
    if (sUser.empty()) {
        std::fprintf(stderr, "zd_app_peer: -user:NAME is missing\n");
        return 2;
    }
    if (!Testing::UseDataFolder(Testing::CommandLineOption("data", "")) || !Testing::PointAtLoopbackService())
        return 2;
    Testing::CPeerAudio audio;
    if (std::string sError; !audio.SetInput(Testing::CommandLineOption("in", ""), sError)) {
        std::fprintf(stderr, "-in: %s\n", sError.c_str());
        return 2;
    }
    audio.ReportStalls(&Print);
    audio.Start();

    CZeq& root = CZeq::GetInstance();
    std::string sError;
    if (!StartClientFramework(sError)) {
        std::fprintf(stderr, "The framework did not start: %s\n", sError.c_str());
        root.Exit();
        return 1;
    }
    int iExitCode = 0;
    {
        QApplication application(argc, argv);
        Resources::InstallClientResources();
        SkinDocument::GetInstance().Load();
        CMemoryProfile profile;
        profile.values["AudioDevices\\Input"] = Testing::CPeerAudio::kMicrophone;
        profile.values["AudioDevices\\Output"] = Testing::CPeerAudio::kSpeaker;
        profile.values["Privacy\\KeepChatHistory"] = "1";
        // The user name as the log-on pages remember it.
        profile.values["Usernames\\Count"] = "1";
        profile.values["Usernames\\Name00"] = sUser;
        const CInstalledCallEngines engines;
        CPrintingBoxes boxes;
        Platform::SetMessageBoxes(&boxes);
        CMainWindowLinks links;
        SetAccountStore(&AccountStore::GetInstance());
        links.SetStoredAccount(sUser, Testing::CommandLineOption("password", ""));
        CPrintingWindow window(links, profile);
        Platform::CNamedMutex instance;
        // The running instance, as the client is: later starts hand their
        // numbers over to this window.
        const auto becomeInstance = [&instance, &window] {
            std::string sInstanceError;
            if (!HasCommandLineSwitch("instance"))
                return true;
            if (!instance.Open(CZeriDarevoApp::GetInstanceMutexName(), sInstanceError)
                || instance.Wait(0) != Platform::CNamedMutex::EWait::Owned
                || !Platform::CBroadcastReceiver::GetInstance().Start(sInstanceError)) {
                std::fprintf(stderr, "-instance: %s\n", sInstanceError.empty() ? "another instance runs"
                                                                               : sInstanceError.c_str());
                return false;
            }
            Platform::CBroadcastReceiver::GetInstance().AddWindow(window.GetSafeHwnd());
            Print("instance");
            return true;
        };
        if (!Platform::AttachUiLoop() || !window.Create(CZeriDarevoDlg::kTemplateId, nullptr)
            || window.GetFatalExitCode() != 0) {
            std::fprintf(stderr, "The main window did not start\n");
            iExitCode = 1;
        } else if (!becomeInstance()) {
            iExitCode = 2;
        } else {
            Testing::SetTransportProxy();
            std::string sInput;
            QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
            QObject::connect(&input, &QSocketNotifier::activated, [&window, &sInput, &input] {
                char buffer[256];
                const ssize_t iRead = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (iRead <= 0) {
                    input.setEnabled(false);
                    QCoreApplication::exit(0);
                    return;
                }
                sInput.append(buffer, static_cast<size_t>(iRead));
                for (size_t uiEnd = sInput.find('\n'); uiEnd != std::string::npos; uiEnd = sInput.find('\n')) {
                    const std::string sLine = sInput.substr(0, uiEnd);
                    sInput.erase(0, uiEnd + 1);
                    if (!sLine.empty())
                        Command(window, sLine);
                }
            });
            // As the client: SIGTERM ends the session, through the exit stages.
            Platform::QuitUiLoopOnSignals([&window] {
                return Platform::PostMessage(window.GetSafeHwnd(), Platform::WM_ENDSESSION, 1, 0);
            });
            Print("ready");
            iExitCode = Platform::RunUiLoop();
        }
        Print("audio out " + std::to_string(audio.OutputStartUs()));
        for (const int64_t iStartUs : audio.InputStartsUs())
            Print("audio in " + std::to_string(iStartUs));
        g_pTestCall.reset();
        Platform::CBroadcastReceiver::GetInstance().RemoveWindow(window.GetSafeHwnd());
        Platform::CBroadcastReceiver::GetInstance().Stop();
        window.DestroyWindow();
        links.Shutdown();
        SetAccountStore(nullptr);
        Platform::SetMessageBoxes(nullptr);
        Platform::SetFileChooser(nullptr);
    }
    CZeqBase::Shutdown();
    root.Exit();
    // The calling thread and the others, Qt's own left out as the client does.
    Print("threads " + std::to_string(OtherThreadNames().size() + 1));
    if (const std::string sOut = Testing::CommandLineOption("out", ""); !sOut.empty() && !audio.WriteOutput(sOut)) {
        std::fprintf(stderr, "-out: %s could not be written\n", sOut.c_str());
        return 1;
    }
    return iExitCode;
}
