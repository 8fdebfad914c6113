#pragma once
// The "Hotkeys" page of the options sheet: the five global hot keys (dial
// the number in the clipboard, dial, hang up, answer, off-hook), a switch
// for all of them, each one's own switch and its key combination, changed
// in CSetHotkey. The caller fills the members (modifiers in RegisterHotKey
// form) before the sheet runs and reads them after OK; the main window
// then registers the keys. GUI thread.
#include <array>
#include <cstdint>

#include "platform/ui/CommonControls.h"
#include "ui/controls/GradientTitle.h"
#include "ui/controls/OptionsPage.h"

namespace Zeq::Ng {

class COptionsPageHotKeys : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 197;
    static constexpr Platform::UINT kEnableCheck = 1140;
    static constexpr Platform::UINT kKeyList = 1098;
    static constexpr Platform::UINT kToggleButton = 1141;
    static constexpr Platform::UINT kChangeButton = 1099;
    static constexpr int kKeyCount = 5;

    COptionsPageHotKeys();

    // "Action", "Status" and "Hotkey" of a list this wide (client pixels):
    // 37, 21 and 42 hundredths, what rounding leaves over to "Action".
    static std::array<int, 3> ColumnWidths(int iClientWidth);

    // Whether any global hot key works.
    int m_iEnableHotkeys = 1;
    // The row the buttons act on.
    int m_iCurrentRow = 0;
    // By hot-key id.
    std::array<int, kKeyCount> m_aiEnabled {};
    std::array<uint16_t, kKeyCount> m_auiVirtualKeys {};
    std::array<uint16_t, kKeyCount> m_auiModifiers {};

    Platform::CListCtrl& GetKeyList() { return m_list; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnEnableHotkeys();
    void OnRowChanged(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    void OnToggle();
    void OnChange();
    Platform::LRESULT OnApply(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    bool IsValidRow(int iRow) const { return iRow >= 0 && iRow < kKeyCount; }
    void ShowEnabled(int iRow, bool bEnabled);
    void UpdateButtons();

    CGradientTitle m_title;
    Platform::CListCtrl m_list;
};

} // namespace Zeq::Ng
