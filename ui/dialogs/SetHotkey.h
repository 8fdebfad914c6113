#pragma once
// "Set hotkey": one key combination chosen in a hot-key field. The caller
// sets the code and the modifiers (RegisterHotKey form: 1 Alt, 2 Control,
// 4 Shift, 8 Windows key), runs DoModal and, after IDOK, reads code,
// modifiers and the combination's text. A cleared field gives code 0. GUI
// thread.
#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/HotKeyCtrl.h"

namespace Zeq::Ng {

// The hot-key field counts Shift as 1 and Alt as 4, RegisterHotKey the other
// way round: bits 1 and 4 change places, 2 and 8 stay, and values above 15
// are left as they are. Its own inverse.
uint16_t ExchangeAltShiftBits(uint16_t uiModifiers);

// (RegisterHotKey modifiers, virtual key) -> "CTRL + ", "ALT + ", "SHIFT + "
// as set, in that order, then the key's name: "CTRL + SHIFT + D", "F12".
std::string FormatHotKeyText(uint16_t uiModifiers, uint16_t uiVirtualKey);

class CSetHotkey : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 223;
    static constexpr Platform::UINT kHotKeyField = 1237;

    explicit CSetHotkey(Platform::CWnd* pParent);

    uint16_t m_uiVirtualKeyCode = 0;
    uint16_t m_uiModifiers = 0;
    std::string m_sText;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override;

private:
    Platform::CHotKeyCtrl m_hotKey;
};

} // namespace Zeq::Ng
