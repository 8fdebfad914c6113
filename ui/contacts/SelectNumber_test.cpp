/*
 * Runs the picker modally and operates it from a timer, since Choose does not return until the
 * dialog ends. RunPicker notes the state of the controls before it touches them, then clicks a
 * radio and presses a button. The tests compare that record, the returned button and m_sNumber.
 */
#include "ui/contacts/SelectNumber.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// bOkEnabled starts as true so that a test expecting a disabled OK fails when the timer never got
// to record anything.
struct TSeen
{
    std::vector<std::string> texts;
    std::vector<bool> enabled;
    bool bOkEnabled = true;
    QImage image;
};

// Runs the picker; while it is up, records its radios and clicks the radio
// at iClick (none when -1), then presses uiButton.
INT_PTR RunPicker(CSelectNumber& dialog, const std::vector<std::string>& numbers, int iClick, UINT uiButton,
    TSeen& seen)
{
    // Queued before Choose: the timer fires inside the dialog's modal loop, when the window is up.
    QTimer::singleShot(0, [&] {
        if (dialog.GetSafeHwnd() == kNoWindow)
            return;
        for (int i = 0; i < CSelectNumber::kChoices; ++i) {
            CWnd* pRadio = dialog.GetDlgItem(CSelectNumber::kFirstRadioId + i);
            seen.texts.push_back(pRadio->GetWindowText());
            seen.enabled.push_back(pRadio->IsWindowEnabled());
        }
        seen.bOkEnabled = dialog.GetDlgItem(IDOK)->IsWindowEnabled();
        seen.image = WidgetOf(dialog)->grab().toImage();
        if (iClick >= 0) {
            const UINT uiRadio = CSelectNumber::kFirstRadioId + iClick;
            // Checking the radio sends no notification by itself, so the click is sent too; it is
            // what makes OnChoice enable OK.
            CheckDlgButton(dialog, uiRadio, BST_CHECKED);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(uiRadio, BN_CLICKED), 0);
        }
        dialog.SendMessage(WM_COMMAND, uiButton, 0);
        // A dialog that did not end fails the test instead of hanging it.
        if (dialog.IsWindowVisible()) {
            ADD_FAILURE() << "still shown";
            dialog.EndDialog(-1);
        }
    });
    return dialog.Choose("Multiple mobile numbers found, please select the number you want to use.", numbers);
}

class SelectNumberTest : public ::testing::Test
{
protected:
    void SetUp() override { Resources::InstallClientResources(); }
    void TearDown() override
    {
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }
};

TEST_F(SelectNumberTest, OffersOneNumberPerRowAndHandsBackTheChosenOne)
{
    CSelectNumber dialog(nullptr);
    TSeen seen;
    EXPECT_EQ(RunPicker(dialog, {"+49170111", "+49170222"}, 1, IDOK, seen), IDOK);
    EXPECT_EQ(seen.texts, (std::vector<std::string> {"+49170111", "+49170222", "-", "-", "-"}));
    EXPECT_EQ(seen.enabled, (std::vector<bool> {true, true, false, false, false}));
    EXPECT_FALSE(seen.bOkEnabled) << "OK waits for a choice";
    EXPECT_EQ(dialog.m_sNumber, "+49170222");
    EXPECT_TRUE(MatchesGolden(seen.image, "select-number", {8, 60}));
}

TEST_F(SelectNumberTest, SevenNumbersOfferTheFirstFive)
{
    CSelectNumber dialog(nullptr);
    TSeen seen;
    const std::vector<std::string> numbers {"1", "2", "3", "4", "5", "6", "7"};
    // Index 4 is the last radio, so the choice is "5"; the sixth and seventh numbers have no row.
    EXPECT_EQ(RunPicker(dialog, numbers, 4, IDOK, seen), IDOK);
    EXPECT_EQ(seen.texts, (std::vector<std::string> {"1", "2", "3", "4", "5"}));
    EXPECT_EQ(dialog.m_sNumber, "5");
}

TEST_F(SelectNumberTest, CancelAndOkWithoutChoiceHandNothingBack)
{
    CSelectNumber dialog(nullptr);
    // A marker value: it must survive each run that does not end with OK and a choice.
    dialog.m_sNumber = "kept";
    TSeen seen;
    EXPECT_EQ(RunPicker(dialog, {"+49170111", "+49170222"}, 0, IDCANCEL, seen), IDCANCEL);
    EXPECT_EQ(dialog.m_sNumber, "kept");

    // Enter with nothing chosen leaves the dialog up; Cancel ends it.
    QTimer::singleShot(0, [&] {
        // Sent straight to the dialog, so it reaches OnOK although the button is disabled.
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
        // The field is reused here to hold whether the dialog is still visible.
        seen.bOkEnabled = dialog.IsWindowVisible();
        dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(dialog.Choose("", {"+49170111"}), IDCANCEL);
    EXPECT_TRUE(seen.bOkEnabled) << "still shown after OK without a choice";
    EXPECT_EQ(dialog.m_sNumber, "kept");
}

} // namespace
} // namespace Zeq::Ng
