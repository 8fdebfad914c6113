#include "ui/skin/SkinControlKinds.h"

#include <array>

#include "ui/skin/SkinButton2.h"
#include "ui/skin/SkinCheck.h"
#include "ui/skin/SkinCombo.h"
#include "ui/skin/SkinEdit.h"
#include "ui/skin/SkinEditW.h"
#include "ui/skin/SkinHyperlink.h"
#include "ui/skin/SkinListCtrl.h"
#include "ui/skin/SkinProgressCtrl.h"
#include "ui/skin/SkinSliderCtrl.h"
#include "ui/skin/SkinStatic.h"
#include "ui/skin/SkinSyntax.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

template<class T> CWnd* New(CWnd&, UINT)
{
    return new T;
}

// The SMS text box makes its own window, a child of the dialog.
CWnd* NewEditW(CWnd& dialog, UINT uiControlId)
{
    auto* pEdit = new CSkinEditW(&dialog);
    if (pEdit->GetSafeHwnd() != kNoWindow)
        pEdit->SetDlgCtrlID(uiControlId);
    return pEdit;
}

std::array<TSkinControlNew, kSkinKindCount>& Classes()
{
    static std::array<TSkinControlNew, kSkinKindCount> classes = [] {
        std::array<TSkinControlNew, kSkinKindCount> table {};
        table[kSkinKindButton] = &New<CSkinButton2>;
        table[2] = &New<CSkinEdit>;
        table[3] = &New<CSkinEdit>;
        table[4] = &New<CSkinCombo>;
        table[kSkinKindList] = &New<CSkinListCtrl>;
        table[11] = &New<CSkinHyperlink>;
        table[13] = &New<CSkinProgressCtrl>;
        table[14] = &New<CSkinSliderCtrl>;
        table[15] = &New<CSkinStatic>;
        table[16] = &New<CSkinStaticV2>;
        table[17] = &New<CSkinComboV2>;
        table[18] = &New<CSkinDateTimePicker>;
        table[19] = &New<CSkinRadio>;
        table[23] = &New<CSkinCountryPrefixCombo>;
        table[25] = &New<CSkinCheck>;
        table[kSkinKindEditW] = &NewEditW;
        table[kSkinKindTextBoxW] = &NewEditW;
        return table;
    }();
    return classes;
}

bool IsKind(int32_t iKind)
{
    return iKind >= 0 && iKind < kSkinKindCount;
}

} // namespace

TSkinControlNew GetSkinControlClass(int32_t iKind)
{
    return IsKind(iKind) ? Classes()[static_cast<size_t>(iKind)] : nullptr;
}

TSkinControlNew RegisterSkinControlClass(int32_t iKind, TSkinControlNew pfnNew)
{
    if (!IsKind(iKind))
        return nullptr;
    const TSkinControlNew pfnBefore = Classes()[static_cast<size_t>(iKind)];
    Classes()[static_cast<size_t>(iKind)] = pfnNew;
    return pfnBefore;
}

TSkinKindRule GetSkinKindRule(int32_t iKind)
{
    // Kinds 6 to 8 are attached by their panes; made here, they are the
    // record's like every other control it made.
    static constexpr TSkinKindRule kRules[kSkinKindCount] = {
        {false, true, false}, // 0 ctrl
        {true, false, true}, // 1 button
        {true, false, true}, // 2 edit
        {true, false, true}, // 3 edit
        {true, false, true}, // 4 combo box
        {true, false, true}, // 5 list
        {true, true, true}, // 6 contact list
        {true, true, true}, // 7 call list
        {true, true, true}, // 8 history list
        {false, false, false}, // 9 pane, by AttachView
        {false, false, true}, // 10 image, by the parser
        {true, false, true}, // 11 hyperlink
        {false, false, false}, // 12 browser, by the parser
        {true, false, true}, // 13 progress
        {true, false, true}, // 14 slider
        {true, false, true}, // 15 static
        {true, false, true}, // 16 static, second style
        {true, false, true}, // 17 combo box, second style
        {true, false, true}, // 18 date/time
        {true, false, true}, // 19 radio
        {false, true, false}, // 20 text
        {false, true, false}, // 21 html
        {false, false, false}, // 22 offline image, by the parser
        {true, false, true}, // 23 country prefix combo
        {false, true, false}, // 24 owner's object
        {true, false, true}, // 25 check
        {true, false, true}, // 26 wide edit
        {true, false, true}, // 27 wide edit
    };
    return IsKind(iKind) ? kRules[iKind] : TSkinKindRule {false, false, false};
}

bool SkinKindMakesOwnWindow(int32_t iKind)
{
    return iKind == kSkinKindEditW || iKind == kSkinKindTextBoxW || iKind == kSkinKindBrowser;
}

} // namespace Zeq::Ng
