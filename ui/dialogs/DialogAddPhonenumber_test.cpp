/*
 * Runs the add number dialog against a fake request service that logs what it is asked and answers
 * only when told to. A test sets the country before DoModal; its action, run inside the modal
 * loop, fills in number and type, clicks OK and reads markers, buttons and the waiting state.
 * Answer calls the listener kept from the last started request, under the framework lock and, if
 * wanted, on another thread. The list of the user's own numbers is global, so the fixture saves it
 * and puts it back.
 */
#include "ui/dialogs/DialogAddPhonenumber.h"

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
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using Synchronization::CFrameworkLock;
using TLog = std::vector<std::string>;

// Records the requests; the test answers them as the service would.
class CFakeRequests final : public IPhoneNumberRequests
{
public:
    std::string GetUserName() override { return "alice"; }
    bool StartAdd(IAddPhoneNumber* pListenerIn, CAddPhoneNumberRequest*& pRequest, const std::string& sUserName,
        int32_t iType, const std::string& sNumber) override
    {
        // Logged before bStarts is looked at, so a request that could not be started shows up in
        // the log too.
        log.push_back("add " + sUserName + " " + std::to_string(iType) + " " + sNumber);
        if (!bStarts)
            return false;
        pListener = pListenerIn;
        // The dialog takes a non-null request for a pending one and compares it with the one in
        // the answer, so both must be the same token.
        pRequest = Token();
        return true;
    }
    void CancelAdd(CAddPhoneNumberRequest* pRequest) override
    {
        // "cancel other" would show that the dialog withdrew a request it was not given.
        log.push_back(pRequest == Token() ? "cancel" : "cancel other");
    }
    bool StartDelete(IDeletePhoneNumber*, CDeletePhoneNumberRequest*&, const std::string&, const std::string&) override
    {
        return false;
    }
    void CancelDelete(CDeletePhoneNumberRequest*) override { }

    // The address of a member serves as a unique handle; it is compared but never used as an
    // object.
    CAddPhoneNumberRequest* Token() { return reinterpret_cast<CAddPhoneNumberRequest*>(&iToken); }
    // The answer as the framework gives it: under the lock, on its thread.
    void Answer(bool bAdded, bool bOtherThread)
    {
        // The dialog's callbacks expect the lock to be held by their caller, so the fake takes it
        // as well.
        const auto answer = [this, bAdded] {
            CFrameworkLock lock;
            if (bAdded)
                pListener->OnAdded(Token(), 0);
            else
                pListener->OnFailed(Token(), 0, "refused");
        };
        // The join blocks the dialog's thread until the callback has returned. A callback that
        // waited for the dialog would hang here; one that only leaves a message gets through, and
        // that message is handled later.
        if (bOtherThread)
            std::thread(answer).join();
        else
            answer();
    }

    TLog log;
    bool bStarts = true;
    // Set by a successful StartAdd; Answer must not be called before that.
    IAddPhoneNumber* pListener = nullptr;
    int iToken = 0;
};

constexpr UINT kMarkerIds[] = {CDialogAddPhonenumber::kCountryErrorId, CDialogAddPhonenumber::kNumberErrorId,
    CDialogAddPhonenumber::kListedErrorId, CDialogAddPhonenumber::kTypeErrorId, CDialogAddPhonenumber::kAddFailedId};

class DialogAddPhonenumberTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        // A copy of the whole list, because the tests overwrite the shared instance and TearDown
        // has to restore it for others.
        m_savedList = CPhoneInfoList::GetInstance();
    }
    void TearDown() override
    {
        CPhoneInfoList::GetInstance() = m_savedList;
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }
    INT_PTR Run(CDialogAddPhonenumber& dialog, const std::function<void()>& act)
    {
        // The action has to be queued before DoModal blocks; it then runs from the dialog's own
        // loop.
        QTimer::singleShot(0, [&] {
            if (dialog.GetSafeHwnd() != kNoWindow)
                act();
        });
        return dialog.DoModal();
    }
    // Type 0 is the blank entry, 1 is home and 2 is mobile. The country is not set here; it comes
    // from m_eCountry before the dialog opens.
    static void Fill(CDialogAddPhonenumber& dialog, const std::string& sNumber, int iType)
    {
        dialog.SetDlgItemText(CDialogAddPhonenumber::kNumberId, sNumber);
        static_cast<CComboBox*>(dialog.GetDlgItem(CDialogAddPhonenumber::kTypeId))->SetCurSel(iType);
    }
    static void Click(CDialogAddPhonenumber& dialog, UINT uiId)
    {
        QTest::mouseClick(WidgetOf(*dialog.GetDlgItem(uiId)), Qt::LeftButton);
    }
    // The markers that show, as their texts.
    static std::string Markers(CDialogAddPhonenumber& dialog)
    {
        std::string sShown;
        for (const UINT uiId : kMarkerIds) {
            if (dialog.GetDlgItem(uiId)->IsWindowVisible())
                sShown += (sShown.empty() ? "" : ", ") + dialog.GetDlgItemText(uiId);
        }
        return sShown;
    }
    // Measured within the dialog, so its place on the screen does not matter.
    static int IconLeft(CDialogAddPhonenumber& dialog)
    {
        RECT rect {};
        dialog.GetDlgItem(CDialogAddPhonenumber::kNumberIconId)->GetWindowRect(&rect);
        dialog.ScreenToClient(&rect);
        return rect.left;
    }
    // Replaces the whole list; an empty vector means that no number counts as already held.
    static void ListNumbers(const std::vector<std::string>& numbers)
    {
        CPhoneInfoList& list = CPhoneInfoList::GetInstance();
        list.elements.clear();
        for (const std::string& sNumber : numbers) {
            CPhoneInfoList::TPhoneInfo info(sNumber);
            info.iKind = 1;
            list.elements.push_back(info);
        }
    }

    CPhoneInfoList m_savedList;
    CFakeRequests m_requests;
};

TEST_F(DialogAddPhonenumberTest, ChecksTheInputShowsItsMarkersAndSendsTheInternationalForm)
{
    struct TCase
    {
        const char* pszName;
        int iCountry;
        const char* pszNumber;
        int iType;
        const char* pszPrefix;
        const char* pszMarkers;
        const char* pszSent;
    };
    // As many digits as the field takes. With "0049" in front they make 42 characters, past the 39
    // allowed for the result. The table points into this string, so it must live as long.
    const std::string s38Digits(38, '1');
    // A row without a sent text expects no request at all. "Mobile", entry 2, goes out as type 3,
    // and the US number gets the access prefix "011" where the German one gets "00".
    const TCase cases[] = {
        {"German landline", 276, "  030 1234567 ", 1, "+49", "", "add alice 1 0049301234567"},
        {"US, three-digit access prefix", 840, "212 555 1234", 2, "+1", "", "add alice 3 01112125551234"},
        {"one character", 276, "3", 1, "+49", "Invalid number", nullptr},
        {"letters", 276, "030 CALLME", 1, "+49", "Invalid number", nullptr},
        // The list offers no country without dialling codes: the preset
        // selects nothing.
        {"no dialling codes", 531, "5551234", 1, "", "Invalid country, Invalid number", nullptr},
        {"held with +", 276, "030 7654321", 1, "+49", "Number already in profile", nullptr},
        {"held without +", 276, "0301111111", 2, "+49", "Number already in profile", nullptr},
        {"no type", 276, "030 1234567", 0, "+49", "Invalid type", nullptr},
        {"no country", 0, "5", 0, "", "Invalid country, Invalid number, Invalid type", nullptr},
        {"past 39 characters", 276, s38Digits.c_str(), 1, "+49", "Invalid number", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // One number is held with a plus and one without; typed as national numbers, both must be
        // found.
        ListNumbers({"+49307654321", "49301111111"});
        m_requests.log.clear();
        CDialogAddPhonenumber dialog(nullptr, m_requests);
        dialog.m_eCountry = CVoipCommonTypes::ECountry(c.iCountry);
        int iIconBefore = 0;
        int iIconAfter = 0;
        Run(dialog, [&] {
            // Taken before the click, as the "already in profile" marker moves the icon.
            iIconBefore = IconLeft(dialog);
            Fill(dialog, c.pszNumber, c.iType);
            Click(dialog, IDOK);
            EXPECT_EQ(dialog.GetDlgItemText(CDialogAddPhonenumber::kPrefixId), c.pszPrefix);
            EXPECT_EQ(Markers(dialog), c.pszMarkers);
            // "umber" is found in both "Invalid number" and "Number already in profile", the two
            // markers that share this icon, whatever the case of the N.
            EXPECT_EQ(dialog.GetDlgItem(CDialogAddPhonenumber::kNumberIconId)->IsWindowVisible(),
                std::string(c.pszMarkers).find("umber") != std::string::npos);
            iIconAfter = IconLeft(dialog);
            // A refused input leaves OK for another try; a sent one waits.
            EXPECT_EQ(dialog.GetDlgItem(IDOK)->IsWindowEnabled(), c.pszSent == nullptr);
            EXPECT_EQ(dialog.IsWaiting(), c.pszSent != nullptr);
            // Ends the modal loop in every row; where a request is pending it also has to withdraw
            // it, which gives the "cancel" line checked below.
            Click(dialog, IDCANCEL);
        });
        const bool bListed = std::string(c.pszMarkers) == "Number already in profile";
        // The icon stands 50 further left only for a listed number; in all other rows it must not
        // have moved.
        EXPECT_EQ(iIconAfter, bListed ? iIconBefore - CDialogAddPhonenumber::kListedIconShift : iIconBefore);
        if (c.pszSent != nullptr)
            EXPECT_EQ(m_requests.log, (TLog {c.pszSent, "cancel"}));
        else
            EXPECT_EQ(m_requests.log, TLog {});
    }
}

TEST_F(DialogAddPhonenumberTest, TheServersAnswerEndsTheDialogOrLetsTheUserTryAgain)
{
    ListNumbers({});
    struct TCase
    {
        const char* pszName;
        bool bStarts;
        bool bAdded;
        bool bOtherThread;
    };
    const TCase cases[] = {
        {"added", true, true, false},
        {"added, from a framework thread", true, true, true},
        {"refused", true, false, false},
        {"refused, from a framework thread", true, false, true},
        {"not sent", false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_requests.log.clear();
        m_requests.bStarts = c.bStarts;
        CDialogAddPhonenumber dialog(nullptr, m_requests);
        dialog.m_eCountry = CVoipCommonTypes::Germany;
        const INT_PTR iResult = Run(dialog, [&] {
            Fill(dialog, "030 1234567", 2);
            Click(dialog, IDOK);
            // Without a started request there is no listener to answer, and the click itself must
            // already have shown the failure.
            if (c.bStarts) {
                EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
                m_requests.Answer(c.bAdded, c.bOtherThread);
            }
            // Another thread's answer waits for this thread's loop.
            EXPECT_EQ(dialog.GetSafeHwnd() != kNoWindow && dialog.IsWindowVisible(), !c.bAdded || c.bOtherThread);
            // Lets the dialog handle the message left by the other thread, so from here on both
            // kinds of answer must look the same.
            PumpUntilIdle();
            if (dialog.GetSafeHwnd() == kNoWindow || !dialog.IsWindowVisible())
                return;
            EXPECT_EQ(Markers(dialog), "Unable to add the phonenumber, please try again later");
            EXPECT_TRUE(dialog.GetDlgItem(CDialogAddPhonenumber::kAddFailedIconId)->IsWindowVisible());
            EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
            EXPECT_FALSE(dialog.IsWaiting());
            Click(dialog, IDCANCEL);
        });
        // IDCANCEL comes from the click above: a failure by itself leaves the dialog open.
        EXPECT_EQ(iResult, c.bAdded ? IDOK : IDCANCEL);
        // The number is built before the request is sent, so it is there after a refusal as well.
        EXPECT_EQ(dialog.m_sResult, "0049301234567");
        // Nothing is pending any more, so nothing is cancelled.
        EXPECT_EQ(m_requests.log, TLog {"add alice 3 0049301234567"});
    }
}

TEST_F(DialogAddPhonenumberTest, ShowsAllMarkers)
{
    ListNumbers({});
    CDialogAddPhonenumber dialog(nullptr, m_requests);
    QImage shown;
    Run(dialog, [&] {
        // OK on an untouched dialog: no country, no number and no type, so those three markers
        // show together.
        Click(dialog, IDOK);
        PumpUntilIdle();
        // Grabbed inside the loop while the dialog is still open; the picture is compared after it
        // has closed.
        shown = WidgetOf(dialog)->grab().toImage();
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(MatchesGolden(shown, "add-phonenumber", {16, 80}));
}

} // namespace
} // namespace Zeq::Ng
