/*
 * Drives the profile editor through real modal runs, with fakes in place of the host, the delete
 * and add requests and the message boxes, and compares what its rows show and which calls it
 * makes. A case fills the process-wide CPhoneInfoList, builds the dialog and hands its clicks to
 * Run, which queues them to execute inside DoModal's event loop. The fakes write into one shared
 * log, so a single comparison checks both the calls and their order. Server answers come from a
 * short-lived thread that holds the framework lock; they reach the rows only after PumpUntilIdle
 * has delivered the message posted to the dialog. The clicks must end with OK or Cancel, or
 * DoModal does not return.
 */
#include "ui/dialogs/EditProfileDlg.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "client/kernel/PhoneInfoList.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using Synchronization::CFrameworkLock;
using TLog = std::vector<std::string>;
using TInfo = CPhoneInfoList::TPhoneInfo;

// Stands for the verified-numbers request while it runs. It is a member of the fake host, so the
// pointer given to the dialog stays valid for the whole test and nobody deletes it.
class CFakeTask final : public ICancelable
{
public:
    explicit CFakeTask(TLog& log)
        : m_log(log)
    {
    }
    void Cancel() override { m_log.push_back("cancel verified numbers"); }

private:
    TLog& m_log;
};

// The public fields are the answers a test scripts before it runs the dialog. Setters write back
// into them, so a fixture used for several cases must reset what an earlier case changed.
class CFakeHost final : public IEditProfileHost
{
public:
    explicit CFakeHost(TLog& log)
        : m_log(log)
        , m_task(log)
    {
    }
    bool IsLoggedOn() override { return bLoggedOn; }
    bool GetAllowCustomCallerId() override { return bCustomCallerId; }
    bool StartGetVerifiedNumbers(
        const std::string& sUserName, Task::Verification::IGetVerifiedNumbers* pListenerIn, ICancelable*& pTask) override
    {
        // Nothing is answered here: the request stays open with its listener kept, and a test may
        // answer later through pListener. If it doesn't, closing the dialog cancels the task,
        // which is why most expected logs end with "cancel verified numbers".
        m_log.push_back("verified numbers of " + sUserName);
        pListener = pListenerIn;
        pTask = &m_task;
        return true;
    }
    bool RunVerifyNumberWizard(const std::string& sUserName, const std::string& sNumber) override
    {
        m_log.push_back("wizard " + sUserName + " " + sNumber);
        return bWizardFinishes;
    }
    bool ChooseDisplayPicture(const std::string& sCurrent, std::string& sName) override
    {
        m_log.push_back("choose picture, now " + sCurrent);
        // The user of this chooser never backs out; whether the name is acceptable is left for the
        // dialog to decide.
        sName = sChosenPicture;
        return true;
    }
    std::string GetOwnPictureFolder(const std::string&) override { return sFolder; }
    std::string GetMyDisplayPicture() override { return sPicture; }
    void SetMyDisplayPicture(const std::string& sName) override
    {
        m_log.push_back("picture " + sName);
        sPicture = sName;
    }
    void SendDisplayPictureChecksum(int32_t iChecksum) override
    {
        m_log.push_back("checksum " + std::to_string(iChecksum));
    }
    std::string GetCallerIdForCalls() override { return sCallerId; }
    void SetCallerId(const std::string& sNew, bool bForSms) override
    {
        // The suffix records bForSms, so the log shows whether the number was taken for SMS too.
        m_log.push_back("caller id " + sNew + (bForSms ? " for calls and SMS" : " for calls"));
        sCallerId = sNew;
    }
    void OpenVoipInInformation() override { m_log.push_back("voip-in page"); }

    bool bLoggedOn = true;
    bool bCustomCallerId = true;
    bool bWizardFinishes = true;
    std::string sChosenPicture;
    std::string sFolder;
    std::string sPicture;
    std::string sCallerId;
    // Stays null until the dialog asks for the verified numbers, which it does not do when
    // bCustomCallerId is false.
    Task::Verification::IGetVerifiedNumbers* pListener = nullptr;

private:
    TLog& m_log;
    CFakeTask m_task;
};

// Scripts the user server for deletions: StartDelete leaves the request open until a test answers
// it through pListener.
class CEditProfileDlgFakeRequests final : public IPhoneNumberRequests
{
public:
    explicit CEditProfileDlgFakeRequests(TLog& log)
        : m_log(log)
    {
    }
    std::string GetUserName() override { return "alice"; }
    bool StartAdd(IAddPhoneNumber*, CAddPhoneNumberRequest*&, const std::string&, int32_t, const std::string&) override
    {
        // Adding is refused because the add dialog, which would use it, is replaced by
        // CFakeAddRunner.
        return false;
    }
    void CancelAdd(CAddPhoneNumberRequest*) override { }
    bool StartDelete(IDeletePhoneNumber* pListenerIn, CDeletePhoneNumberRequest*& pRequest,
        const std::string& sUserName, const std::string& sNumber) override
    {
        m_log.push_back("delete " + sUserName + " " + sNumber);
        pListener = pListenerIn;
        // The dialog needs a request that is not null to count as busy; the answer must carry the
        // same token.
        pRequest = Token();
        return true;
    }
    void CancelDelete(CDeletePhoneNumberRequest*) override { m_log.push_back("cancel delete"); }

    // The address of iToken serves purely as a distinct handle. No request object lives there, so
    // it may be compared but not dereferenced.
    CDeletePhoneNumberRequest* Token() { return reinterpret_cast<CDeletePhoneNumberRequest*>(&iToken); }
    // The user server's answer, on a framework thread under the lock.
    void AnswerDeleted(const std::string& sNumber)
    {
        // The join means the callback has finished when this returns, yet the dialog has not acted
        // on it, since its own thread was blocked here. The caller must not hold the framework
        // lock, or the join would wait for a thread that waits for that lock.
        std::thread([this, sNumber] {
            CFrameworkLock lock;
            pListener->OnDeleted(Token(), 0, sNumber);
        }).join();
    }

    IDeletePhoneNumber* pListener = nullptr;
    int iToken = 0;

private:
    TLog& m_log;
};

// Plays an add dialog that succeeds at once. afterAdd is what the phone list holds afterwards and
// sAdded is the number as typed; the two may be written differently.
class CFakeAddRunner final : public CEditProfileDlg::IAddNumberRunner
{
public:
    explicit CFakeAddRunner(TLog& log)
        : m_log(log)
    {
    }
    INT_PTR Run(CWnd*, CVoipCommonTypes::ECountry eCountry, std::string& sResult) override
    {
        m_log.push_back("add dialog for " + std::to_string(int(eCountry)));
        // The profile comes back from the server with the number in it.
        CPhoneInfoList::GetInstance().elements = afterAdd;
        // May be in another notation than the list entry: "0049301234567" here has to find
        // "+49301234567" there.
        sResult = sAdded;
        return IDOK;
    }
    std::vector<TInfo> afterAdd;
    std::string sAdded;

private:
    TLog& m_log;
};

// Builds one of the user's own numbers, kind 1. In these tests iType 3 is a mobile number, usable
// as caller ID for calls and SMS, and 1 is a phone number for calls alone. iSlot counts the own
// numbers from 0, whatever row they end up in.
TInfo Own(const std::string& sNumber, int32_t iType, bool bVerified, int32_t iSlot)
{
    TInfo info(sNumber);
    info.iValue1 = iType;
    info.iValue2 = bVerified ? 1 : 0;
    info.iIndex = iSlot;
    info.iKind = 1;
    return info;
}

// Kind 2: it has no verified flag set, yet its row offers no verification and it can be chosen as
// caller ID.
TInfo VoipIn(const std::string& sNumber)
{
    TInfo info(sNumber);
    info.iKind = 2;
    return info;
}

// Kind 3 is the choice to hide the number. Its label sits where other entries have their number,
// so it shows like one; as a caller ID it is stored as "presentation restricted".
TInfo NoCallerId()
{
    TInfo info("No CallerID");
    info.iKind = 3;
    return info;
}

// Members are built in the order of their declaration and the fakes keep references to m_log, so
// the log must stay declared before them.
class EditProfileDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        SetMessageBoxes(&m_boxes);
        // The list is shared by the whole process. Tests overwrite it, so the copy is put back in
        // TearDown to keep them independent of each other.
        m_saved = CPhoneInfoList::GetInstance();
        // The process id keeps test programs that run at the same time out of each other's folder.
        m_folder = std::filesystem::temp_directory_path() / ("zd_editprofile_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_host.sFolder = m_folder.string();
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_folder);
        CPhoneInfoList::GetInstance() = m_saved;
        SetMessageBoxes(nullptr);
        SetResourceTables(nullptr);
        // Delivers whatever is still queued now, so that it can't arrive in the middle of the next
        // test.
        PumpUntilIdle();
    }
    // Sets the caller ID too, even when none is given, so a value from an earlier case is cleared.
    static void List(std::vector<TInfo> elements, const std::string& sCallerId = {})
    {
        CPhoneInfoList::GetInstance().elements = std::move(elements);
        CPhoneInfoList::GetInstance().sCallerId = sCallerId;
    }
    // Runs the dialog with act as the user and returns DoModal's result. The preset email address
    // is valid because OK refuses to close without one. The zero timer fires once DoModal
    // processes events, so act finds the controls created; it may capture locals by reference,
    // since this call blocks until the dialog closes.
    INT_PTR Run(CEditProfileDlg& dialog, const std::function<void()>& act)
    {
        dialog.m_sUserName = "alice";
        dialog.m_sEmail = "alice@example.org";
        dialog.SetAddNumberRunner(&m_adder);
        QTimer::singleShot(0, [&] {
            if (dialog.GetSafeHwnd() != kNoWindow)
                act();
        });
        return dialog.DoModal();
    }
    // Visibility counts the parents as well, so this must be asked while the dialog is open,
    // before the click that closes it.
    static bool Shown(CEditProfileDlg& dialog, UINT uiId) { return dialog.GetDlgItem(uiId)->IsWindowVisible(); }
    // What each row shows: the number text, "+" for the add button.
    static std::string Rows(CEditProfileDlg& dialog)
    {
        // Reads the controls themselves rather than DescribeRows, so a control that was not
        // updated shows up. Rows with nothing visible are left out: the seven rows of a user
        // without numbers give "No CallerID (x) | +".
        std::string sRows;
        for (int i = 0; i < CEditProfileDlg::kRows; ++i) {
            const UINT r = UINT(i);
            std::string sRow;
            if (Shown(dialog, CEditProfileDlg::kFirstNumberId + r))
                sRow = dialog.GetDlgItemText(CEditProfileDlg::kFirstNumberId + r);
            // The add labels' ids are not consecutive, hence the table where the other parts use
            // first id plus row.
            if (Shown(dialog, CEditProfileDlg::kAddLabelIds[size_t(i)]))
                sRow = "+";
            // The last row has no verify button. Without the bound, row 6 would give 1840 + 6 =
            // 1846, which is kFirstButtonId, the delete or add button of row 0.
            if (i < CEditProfileDlg::kRows - 1 && Shown(dialog, CEditProfileDlg::kFirstVerifyId + r))
                sRow += " [verify]";
            // A hidden radio button may still be checked, so its state counts only when it is
            // visible.
            if (Shown(dialog, CEditProfileDlg::kFirstRadioId + r)
                && static_cast<CButton*>(dialog.GetDlgItem(CEditProfileDlg::kFirstRadioId + r))->GetCheck())
                sRow += " (x)";
            if (!sRow.empty())
                sRows += (sRows.empty() ? "" : " | ") + sRow;
        }
        return sRows;
    }
    // The mouse events are delivered before this returns, so the dialog's handler has run by then.
    // A disabled control ignores the click, as it would the user's.
    static void Click(CEditProfileDlg& dialog, UINT uiId)
    {
        QTest::mouseClick(WidgetOf(*dialog.GetDlgItem(uiId)), Qt::LeftButton);
    }
    // Writes uiBytes bytes of value 1, so the byte sum equals the size. The content is no real
    // PNG; size and name are what matter here. The name is returned without its extension, in the
    // form the chooser delivers.
    std::string WritePicture(const std::string& sName, size_t uiBytes)
    {
        std::ofstream(m_folder / (sName + ".png"), std::ios::binary) << std::string(uiBytes, '\x01');
        return sName;
    }

    TLog m_log;
    CLoggedMessageBoxes m_boxes {m_log, "Box"};
    CFakeHost m_host {m_log};
    CEditProfileDlgFakeRequests m_requests {m_log};
    CFakeAddRunner m_adder {m_log};
    CPhoneInfoList m_saved;
    std::filesystem::path m_folder;
};

TEST_F(EditProfileDlgTest, RowsShowTheNumbersTheChoiceAndTheAddButton)
{
    // Fourteen characters, one more than kShownNumberLength: the row shows the first 13,
    // "+493012345678", followed by "...".
    const std::string s14 = "+4930123456789";
    struct TCase
    {
        const char* pszName;
        std::vector<TInfo> elements;
        std::string sCallerId;
        const char* pszRows;
    };
    // An empty caller ID and "presentation restricted" both choose the "No CallerID" row. Five own
    // numbers take away the add button although the seventh row is still free.
    const TCase cases[] = {
        {"no numbers", {NoCallerId()}, "", "No CallerID (x) | +"},
        {"VoIP-in only", {VoipIn("+3120555"), NoCallerId()}, "+3120555", "+3120555 (x) | No CallerID | +"},
        {"one of each", {VoipIn("+3120555"), Own("+49301", 1, true, 0), Own("+49302", 3, false, 1), NoCallerId()},
            "+49301", "+3120555 | +49301 (x) | +49302 [verify] | No CallerID | +"},
        // An unverified number is no caller ID: "No CallerID" stays unchosen.
        {"unverified choice", {Own("+49302", 3, false, 0), NoCallerId()}, "+49302", "+49302 [verify] | No CallerID | +"},
        {"five numbers",
            {Own("+491", 1, true, 0), Own("+492", 1, true, 1), Own("+493", 1, true, 2), Own("+494", 1, true, 3),
                Own("+495", 1, true, 4), NoCallerId()},
            "presentation restricted", "+491 | +492 | +493 | +494 | +495 | No CallerID (x)"},
        {"long number", {Own(s14, 2, true, 0), NoCallerId()}, s14, "+493012345678... (x) | No CallerID | +"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        List(c.elements);
        CEditProfileDlg dialog(nullptr, m_host, m_requests);
        dialog.m_sCallerId = c.sCallerId;
        std::string sRows;
        std::string sNumberTip;
        Run(dialog, [&] {
            sRows = Rows(dialog);
            sNumberTip = dialog.GetToolTipText(CEditProfileDlg::kFirstNumberId);
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(sRows, c.pszRows);
        // Only the shortened number has a tool tip; for a number that fits, the text must be
        // empty.
        EXPECT_EQ(sNumberTip, std::string(c.pszName) == "long number" ? s14 : "");
    }
}

TEST_F(EditProfileDlgTest, ToolTipsAndImagesFollowTheRowsEntry)
{
    // Gives rows 0 to 4 in this order, with the add button in row 5. The expected tips below are
    // the first id of a kind plus that row.
    List({VoipIn("+3120555"), Own("+49301", 3, true, 0), Own("+49302", 1, true, 1), Own("+49303", 1, false, 2),
        NoCallerId()});
    CEditProfileDlg dialog(nullptr, m_host, m_requests);
    struct TTip
    {
        UINT uiId;
        const char* pszText;
    };
    // Row 1 is a mobile number and promises calls and SMS, row 2 promises calls alone. The VoIP-in
    // number in row 0 cannot be deleted, so its button has no tip, and a verified row has none for
    // the verify button.
    const TTip tips[] = {
        {CEditProfileDlg::kFirstImageId, "Click here for more info on VoIP-in phone numbers"},
        {CEditProfileDlg::kFirstImageId + 1,
            "This is a 'verified' mobile number.\r\nThis means that this number can be used as your CallerId for all "
            "your calls and SMS messages."},
        {CEditProfileDlg::kFirstImageId + 2,
            "This is a 'verified' phone number.\r\nThis means that this number can be used as your CallerId for all "
            "your calls."},
        {CEditProfileDlg::kFirstImageId + 3,
            "Verification is needed if you want to use your phone number as your caller ID"},
        {CEditProfileDlg::kFirstImageId + 4, "Click here for more info on caller ID"},
        {CEditProfileDlg::kFirstVerifyId + 3,
            "Verification is needed if you want to use your phone number as your caller ID"},
        {CEditProfileDlg::kFirstVerifyId + 1, ""},
        {CEditProfileDlg::kFirstButtonId, ""},
        {CEditProfileDlg::kFirstButtonId + 1, "Delete phonenumber"},
        {CEditProfileDlg::kFirstButtonId + 5, "Add phonenumber"},
    };
    Run(dialog, [&] {
        for (const TTip& tip : tips)
            EXPECT_EQ(dialog.GetToolTipText(tip.uiId), tip.pszText) << tip.uiId;
        EXPECT_EQ(dialog.GetImageKind(0), CEditProfileDlg::kVoipInInfo);
        EXPECT_EQ(dialog.GetImageKind(3), CEditProfileDlg::kNotVerifiedImage);
        Click(dialog, CEditProfileDlg::kFirstImageId);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(m_log, (TLog {"verified numbers of alice", "voip-in page", "cancel verified numbers"}));
}

TEST_F(EditProfileDlgTest, WithoutCustomCallerIdTheTableStaysHiddenAndNothingIsAsked)
{
    List({VoipIn("+3120555"), Own("+49301", 3, true, 0), NoCallerId()});
    m_host.bCustomCallerId = false;
    CEditProfileDlg dialog(nullptr, m_host, m_requests);
    std::string sRows;
    bool bHeaders = true;
    Run(dialog, [&] {
        sRows = Rows(dialog);
        bHeaders = Shown(dialog, CEditProfileDlg::kFirstHeaderId) || Shown(dialog, CEditProfileDlg::kExplanationId)
            || Shown(dialog, CEditProfileDlg::kInfoIconId);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(sRows, "");
    EXPECT_FALSE(bHeaders);
    // The empty log shows that the verified numbers were not requested, so closing had nothing to
    // cancel either.
    EXPECT_EQ(m_log, TLog {});
}

TEST_F(EditProfileDlgTest, TheServersVerifiedNumbersEnableTheirRows)
{
    List({Own("+49301", 3, false, 0), NoCallerId()});
    CEditProfileDlg dialog(nullptr, m_host, m_requests);
    std::string sBefore;
    std::string sAfter;
    Run(dialog, [&] {
        sBefore = Rows(dialog);
        // The answer lacks the "+" of the list entry and must still match it. It only queues a
        // message for the dialog's thread, so the rows are read after pumping.
        std::thread([&] {
            CFrameworkLock lock;
            m_host.pListener->OnVerifiedNumbers({"49301"});
        }).join();
        PumpUntilIdle();
        sAfter = Rows(dialog);
        EXPECT_FALSE(dialog.IsWaitingForVerifiedNumbers());
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(sBefore, "+49301 [verify] | No CallerID (x) | +");
    // Verification makes the number available but does not choose it: the caller ID was empty, so
    // "No CallerID" keeps the mark.
    EXPECT_EQ(sAfter, "+49301 | No CallerID (x) | +");
    // Answered: nothing left to cancel.
    EXPECT_EQ(m_log, TLog {"verified numbers of alice"});
}

TEST_F(EditProfileDlgTest, DeletingTheCallerIdMovesTheChoiceOnTheUiThread)
{
    struct TCase
    {
        const char* pszName;
        std::vector<TInfo> elements;
        const char* pszAfter;
        const char* pszCallerId;
        int iKind;
    };
    // The choice falls to the VoIP-in number if there is one, otherwise to "No CallerID". Another
    // verified number, +49302 in the second case, is not picked on the user's behalf.
    const TCase cases[] = {
        {"with VoIP-in", {VoipIn("+3120555"), Own("+49301", 3, true, 0), NoCallerId()},
            "+3120555 (x) | No CallerID | +", "+3120555", 2},
        {"without VoIP-in", {Own("+49301", 3, true, 0), Own("+49302", 1, true, 1), NoCallerId()},
            "+49302 | No CallerID (x) | +", "presentation restricted", 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_log.clear();
        List(c.elements, "+49301");
        CEditProfileDlg dialog(nullptr, m_host, m_requests);
        dialog.m_sCallerId = "+49301";
        size_t uiBeforePump = 0;
        std::string sAfter;
        const INT_PTR iResult = Run(dialog, [&] {
            // A leading VoIP-in entry takes row 0 and moves +49301 to row 1.
            const size_t uiRow = c.elements.front().iKind == 2 ? 1 : 0;
            Click(dialog, CEditProfileDlg::kFirstButtonId + UINT(uiRow));
            EXPECT_TRUE(dialog.IsBusy());
            EXPECT_FALSE(dialog.GetDlgItem(CEditProfileDlg::kFirstButtonId + UINT(uiRow))->IsWindowEnabled());
            // The server answers without "+"; the list changes only here.
            m_requests.AnswerDeleted("49301");
            // Counted after the framework thread's callback but before the dialog's thread handles
            // its message: the entry must still be there, because the list may change on the UI
            // thread alone.
            uiBeforePump = CPhoneInfoList::GetInstance().elements.size();
            PumpUntilIdle();
            sAfter = Rows(dialog);
            EXPECT_FALSE(dialog.IsBusy());
            Click(dialog, IDOK);
        });
        EXPECT_EQ(iResult, IDOK);
        EXPECT_EQ(uiBeforePump, c.elements.size());
        EXPECT_EQ(sAfter, c.pszAfter);
        EXPECT_EQ(CPhoneInfoList::GetInstance().sCallerId, c.pszCallerId);
        EXPECT_EQ(dialog.m_iCallerIdKind, c.iKind);
        // No "cancel delete", since that request was answered; the verified-numbers request was
        // not, so closing cancels it.
        EXPECT_EQ(m_log, (TLog {"verified numbers of alice", "delete alice +49301", "cancel verified numbers"}));
    }
}

TEST_F(EditProfileDlgTest, ARefusedDeleteKeepsTheNumberAndSaysSo)
{
    List({Own("+49301", 3, true, 0), NoCallerId()});
    CEditProfileDlg dialog(nullptr, m_host, m_requests);
    std::string sAfter;
    Run(dialog, [&] {
        Click(dialog, CEditProfileDlg::kFirstButtonId);
        std::thread([&] {
            CFrameworkLock lock;
            // The server's text is not passed on; the box expected below has the dialog's own
            // general wording.
            m_requests.pListener->OnFailed(m_requests.Token(), 0, "Not allowed");
        }).join();
        PumpUntilIdle();
        sAfter = Rows(dialog);
        EXPECT_FALSE(dialog.IsBusy());
        EXPECT_TRUE(dialog.GetDlgItem(CEditProfileDlg::kFirstButtonId)->IsWindowEnabled());
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(sAfter, "+49301 | No CallerID (x) | +");
    EXPECT_EQ(m_log,
        (TLog {"verified numbers of alice", "delete alice +49301",
            "Box ZeriDarevo | Error deleting phonenumber. Please try again later.\r\nIf the problem persists contact "
            "the helpdesk | 16",
            "cancel verified numbers"}));
}

TEST_F(EditProfileDlgTest, VerifyAndAddRunTheWizardAndAFinishedOneBecomesTheCallerId)
{
    struct TCase
    {
        const char* pszName;
        bool bAdd;
        bool bFinishes;
        const char* pszRows;
        const char* pszCallerId;
    };
    // A finished wizard both removes the verify button and chooses the number. A cancelled one
    // leaves the row and the stored caller ID as they were.
    const TCase cases[] = {
        {"verify, finished", false, true, "+49301 (x) | No CallerID | +", "+49301"},
        {"verify, cancelled", false, false, "+49301 [verify] | No CallerID (x) | +", ""},
        {"add, finished", true, true, "+49301 [verify] | +49301234567 (x) | No CallerID | +", "+49301234567"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_log.clear();
        // SetCallerId keeps its value in the fake, so without this the cancelled case would still
        // see the number of the finished one.
        m_host.sCallerId.clear();
        m_host.bWizardFinishes = c.bFinishes;
        List({Own("+49301", 3, false, 0), NoCallerId()});
        m_adder.afterAdd = {Own("+49301", 3, false, 0), Own("+49301234567", 1, false, 1), NoCallerId()};
        m_adder.sAdded = "0049301234567";
        CEditProfileDlg dialog(nullptr, m_host, m_requests);
        dialog.m_eCountry = CVoipCommonTypes::Germany;
        std::string sRows;
        Run(dialog, [&] {
            // The list has one own number and "No CallerID", so the add button is in row 2.
            Click(dialog, c.bAdd ? CEditProfileDlg::kFirstButtonId + 2 : CEditProfileDlg::kFirstVerifyId);
            // No pumping is needed: the wizard runs inside the click, on the dialog's own thread.
            sRows = Rows(dialog);
            Click(dialog, IDOK);
        });
        EXPECT_EQ(sRows, c.pszRows);
        EXPECT_EQ(m_host.sCallerId, c.pszCallerId);
        TLog expected {"verified numbers of alice"};
        if (c.bAdd)
            expected.push_back("add dialog for 276");
        // The wizard must get the number as the list writes it, although the add dialog returned
        // "0049301234567" for it.
        const std::string sNumber = c.bAdd ? "+49301234567" : "+49301";
        expected.push_back("wizard alice " + sNumber);
        // The number being verified is a mobile one, type 3, and is stored for SMS too; the added
        // one is type 1 and serves calls alone.
        if (c.bFinishes)
            expected.push_back("caller id " + sNumber + (c.bAdd ? " for calls" : " for calls and SMS"));
        expected.push_back("cancel verified numbers");
        EXPECT_EQ(m_log, expected);
    }
}

TEST_F(EditProfileDlgTest, APictureBelowFiftyKilobytesBecomesTheOwnOneALargerOneIsRefused)
{
    struct TCase
    {
        size_t uiBytes;
        bool bLoggedOn;
        const char* pszAfterChoice;
    };
    // The limit of 51200 bytes is itself refused, so 51199 is the largest size accepted. The login
    // is checked after the chooser has closed, so the third case logs the choice before its error.
    const TCase cases[] = {
        {51199, true, "picture pic"},
        {51200, true,
            "Box ZeriDarevo | The picture you selected is too big. Please select a displaypicture that is less than 50 "
            "kByte in size. | 16"},
        {100, false,
            "Box ZeriDarevo | Failed to change your picture.\r\nYou are not logged on anymore, please relogon first. "
            "| 16"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiBytes);
        m_log.clear();
        m_host.bLoggedOn = c.bLoggedOn;
        // The accepted first case changes the own picture to "pic"; the reset lets the later cases
        // start from "old" again.
        m_host.sPicture = "old";
        m_host.sChosenPicture = WritePicture("pic", c.uiBytes);
        List({NoCallerId()});
        CEditProfileDlg dialog(nullptr, m_host, m_requests);
        Run(dialog, [&] {
            Click(dialog, CEditProfileDlg::kChangePictureId);
            Click(dialog, IDCANCEL);
        });
        TLog expected {"verified numbers of alice", "choose picture, now old", c.pszAfterChoice};
        // The checksum is the sum of the bytes: 51199 bytes of value 1. A refused picture sends
        // none.
        if (c.uiBytes == 51199)
            expected.push_back("checksum " + std::to_string(51199));
        expected.push_back("cancel verified numbers");
        EXPECT_EQ(m_log, expected);
    }
    // A name that would leave the folder, or a link, is not read.
    std::filesystem::create_symlink(m_folder / "pic.png", m_folder / "link.png");
    // pic.png still has the 100 bytes of the last case above and the user is logged on, so neither
    // size nor login can be the reason for refusing the link.
    for (const char* pszName : {"../pic", "link"}) {
        SCOPED_TRACE(pszName);
        m_log.clear();
        m_host.bLoggedOn = true;
        m_host.sChosenPicture = pszName;
        CEditProfileDlg dialog(nullptr, m_host, m_requests);
        Run(dialog, [&] {
            Click(dialog, CEditProfileDlg::kChangePictureId);
            Click(dialog, IDCANCEL);
        });
        // Request, choice, error box and cancel make four entries, which leaves no room for a
        // stored picture or a checksum. ASSERT ends the test here on another count, before
        // m_log[2] is read.
        ASSERT_EQ(m_log.size(), 4U);
        EXPECT_EQ(m_log[2].substr(0, 50), "Box ZeriDarevo | Failed to change your displaypict");
    }
}

TEST_F(EditProfileDlgTest, OkNeedsAValidEmailAddress)
{
    List({NoCallerId()});
    // Nothing at all, no domain, and a domain without a dot. They are typed over the valid address
    // that Run has set.
    for (const char* pszEmail : {"", "alice@", "alice@example"}) {
        SCOPED_TRACE(pszEmail);
        m_log.clear();
        CEditProfileDlg dialog(nullptr, m_host, m_requests);
        bool bOpen = false;
        Run(dialog, [&] {
            dialog.SetDlgItemText(CEditProfileDlg::kEmailId, pszEmail);
            Click(dialog, IDOK);
            // OK must have left the dialog open, which can only be seen before Cancel closes it.
            bOpen = dialog.IsWindowVisible();
            Click(dialog, IDCANCEL);
        });
        EXPECT_TRUE(bOpen);
        EXPECT_EQ(m_log,
            (TLog {"verified numbers of alice", "Box ZeriDarevo | The email address you supplied is not a valid address | 0",
                "cancel verified numbers"}));
    }
}

TEST_F(EditProfileDlgTest, ShowsTheProfileWithItsNumbers)
{
    // Puts a VoIP-in, a verified and an unverified number too long for its row into a single
    // picture, so their different looks are compared together.
    List({VoipIn("+3120555"), Own("+49301234567", 3, true, 0), Own("+4930123456789", 1, false, 1), NoCallerId()});
    CEditProfileDlg dialog(nullptr, m_host, m_requests);
    dialog.m_sFirstName = "Alice";
    dialog.m_sLastName = "Example";
    dialog.m_eCountry = CVoipCommonTypes::Germany;
    dialog.m_iGender = 2;
    dialog.m_birthDate = {1980, 5, 17};
    dialog.m_sCallerId = "+49301234567";
    QImage shown;
    Run(dialog, [&] {
        // Lets pending layout and painting finish; otherwise the picture could catch a half-drawn
        // dialog.
        PumpUntilIdle();
        // Taken while the dialog is open, as the image must outlast the window that Cancel closes.
        shown = WidgetOf(dialog)->grab().toImage();
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(MatchesGolden(shown, "edit-profile", {16, 200}));
}

} // namespace
} // namespace Zeq::Ng
