#pragma once
// The main window's dial pad (the skin's view "numpad"): twelve keys, each
// sent into the connected call as a tone and appended to the window's dial
// field. Keys typed on the pane are the window's shortcuts first. GUI
// thread only.
#include <string>

#include "platform/ui/CommonControls.h"
#include "ui/skin/SkinDialog.h"

namespace Zeq::Ng {

// What the pad asks of the main window.
class INumpadHost
{
public:
    virtual ~INumpadHost() = default;
    // Into the connected call, with the key's tone.
    virtual void PressDialKey(char cKey) = 0;
    virtual void AppendToDialNumber(const std::string& sText) = 0;
    // True when the window took the key.
    virtual bool TranslateShortcutKey(Platform::MSG* pMsg) = 0;
};

class CChildDlgNumpad : public CSkinDialog
{
public:
    static constexpr Platform::UINT kTemplateId = 163;
    // The keys '0' to '9', then '*' and '#'.
    static constexpr Platform::UINT kFirstKeyId = 1003;
    static constexpr Platform::UINT kLastKeyId = 1014;

    // The host outlives the pane.
    CChildDlgNumpad(INumpadHost& host, Platform::CWnd* pParent);

    // The character of a key's command; 0 for any other command.
    static char KeyOf(Platform::UINT uiId);
    // The tip of a key in the language now installed; empty for any other
    // control.
    static std::string TipOf(Platform::UINT uiId);

protected:
    bool OnInitDialog() override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    // The pane is not a dialog to end: Enter, Escape and close do nothing.
    void OnOK() override { }
    void OnCancel() override { }

private:
    void OnKey(Platform::UINT uiId);
    void OnClose() { }
    // Asked each time a tip shows, so it follows a change of language.
    Platform::LRESULT OnToolTipText(Platform::NMHDR* pHeader);

    INumpadHost& m_host;
    Platform::CToolTipCtrl m_tooltips;
    std::string m_sTip;

    DECLARE_MESSAGE_MAP()
};

} // namespace Zeq::Ng
