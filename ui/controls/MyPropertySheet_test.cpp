/*
 * Runs the sheet as a real modal wizard and checks its buttons from inside the modal loop. The
 * resource and string tables must be installed before the page and sheet are used, and a queued
 * callback does the checks and ends the dialog.
 */
#include "ui/controls/MyPropertySheet.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

const TDialogTemplate kMyPropertySheetDialogs[] = {
    {610, WS_POPUP | WS_CAPTION, 0, 0, 0, 220, 150, "Verification", nullptr, "MS Shell Dlg", 8, 0, nullptr, 0},
};
const TResourceTables kMyPropertySheetTables = {nullptr, 0, kMyPropertySheetDialogs, 1, nullptr, 0};

// Gives the child's rectangle in the parent's client coordinates, so it can be compared with the
// one the button was created with.
RECT ClientRectIn(const CWnd& parent, const CWnd& child)
{
    RECT rect;
    child.GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    return rect;
}

TEST(MyPropertySheetTest, ExtraButtonsAreMadeOnDemandAndTheWizardButtonsTakeNewTexts)
{
    SetResourceTables(&kMyPropertySheetTables);
    InstallStringTable(GetEnglishStringTable());
    CPropertyPage page(610);
    CMyPropertySheet sheet;
    sheet.AddPage(&page);
    // Nothing to show a button on yet.
    sheet.ShowHelpButton(true);
    // DoModal blocks until the dialog ends, so the checks are queued beforehand and run from its
    // event loop. The captured locals outlive the callback because DoModal returns in this same
    // scope.
    QTimer::singleShot(0, [&] {
        PumpUntilIdle();
        // The call made before the window existed has left no button behind.
        EXPECT_EQ(sheet.GetDlgItem(CMyPropertySheet::kHelpId), nullptr);
        struct TButton
        {
            void (CMyPropertySheet::*pfnShow)(bool);
            UINT uiId;
            const char* pszText;
            RECT rect;
        };
        // Ids and rectangles are written out as numbers, so a changed constant in the class shows
        // up here.
        const TButton buttons[] = {
            {&CMyPropertySheet::ShowResendButton, 2000, "Resend", {10, 265, 105, 288}},
            {&CMyPropertySheet::ShowHaveCodeButton, 3000, "I've already received a code", {10, 265, 196, 288}},
            {&CMyPropertySheet::ShowHelpButton, 4000, "Help", {105, 265, 180, 288}},
        };
        for (const TButton& button : buttons) {
            (sheet.*button.pfnShow)(false);
            // Hiding first must not create the button.
            EXPECT_EQ(sheet.GetDlgItem(button.uiId), nullptr) << button.uiId;
            (sheet.*button.pfnShow)(true);
            CWnd* pButton = sheet.GetDlgItem(button.uiId);
            if (pButton == nullptr) {
                ADD_FAILURE() << "no button " << button.uiId;
                // A missing button fails the test but lets the others be checked, without using
                // the null pointer.
                continue;
            }
            EXPECT_EQ(pButton->GetWindowText(), button.pszText);
            EXPECT_EQ(ClientRectIn(sheet, *pButton), button.rect);
            EXPECT_NE(pButton->GetStyle() & WS_TABSTOP, 0U);
            EXPECT_EQ(pButton->GetFont()->m_hObject, sheet.GetFont()->m_hObject);
            (sheet.*button.pfnShow)(false);
            EXPECT_EQ(pButton->GetStyle() & WS_VISIBLE, 0U);
            (sheet.*button.pfnShow)(true);
            // The same pointer shows that the button was shown again, not made a second time.
            EXPECT_EQ(sheet.GetDlgItem(button.uiId), pButton);
            EXPECT_NE(pButton->GetStyle() & WS_VISIBLE, 0U);
        }
        sheet.SetBackText("Zurück");
        sheet.SetNextText("Weiter");
        sheet.SetFinishText("Fertig");
        sheet.SetCancelText("Abbrechen");
        EXPECT_EQ(sheet.GetDlgItem(ID_WIZBACK)->GetWindowText(), "Zurück");
        EXPECT_EQ(sheet.GetDlgItem(ID_WIZNEXT)->GetWindowText(), "Weiter");
        EXPECT_EQ(sheet.GetDlgItem(ID_WIZFINISH)->GetWindowText(), "Fertig");
        EXPECT_EQ(sheet.GetDlgItem(IDCANCEL)->GetWindowText(), "Abbrechen");
        // Ends the modal loop; its code is what DoModal returns below.
        sheet.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    PumpUntilIdle();
    SetResourceTables(nullptr);
}

} // namespace
} // namespace Zeq::Ng
