#pragma once
// The hidden owner dialog: the program's main window in the class library's
// sense, never seen. Its initialisation creates the visible main window,
// which it owns, as it owns every other top-level window made without a
// parent. It holds the program's icon, which every dialog takes as its own.
// Whatever shows it is undone at once and traced; Enter, Escape and closing
// leave it in place. User-interface thread only.
#include <cstdint>

#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

// Makes the visible main window, owned by the hidden dialog; subsystem 18
// implements it.
class IMainWindowFactory
{
public:
    virtual ~IMainWindowFactory() = default;
    virtual bool CreateMainWindow(Platform::CWnd* pOwner) = 0;
};

class CMainDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT kTemplateId = 798;
    static constexpr Platform::UINT_PTR kHideTimer = 1;
    static constexpr Platform::UINT kHideIntervalMs = 10000;
    static constexpr uint16_t kIconId = 100;

    // pFactory may be null (no main window is made).
    explicit CMainDlg(IMainWindowFactory* pFactory);
    ~CMainDlg() override;

    // At start-up: created from its template at 0, 0 without a size; the
    // start-up showing counts as done without mapping a window.
    bool CreateHidden();
    // Showings after the start-up one, each undone and traced.
    int GetUnexpectedShowings() const { return m_iUnexpectedShowings; }
    // Gives the dialog the program's icon, big and small.
    void SetDialogIcons(Platform::CWnd& dialog) const;

protected:
    bool OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    Platform::LRESULT OnShowWindow(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnHideSelf(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnTimer(Platform::UINT_PTR uiId);
    DECLARE_MESSAGE_MAP()

private:
    IMainWindowFactory* m_pFactory;
    Platform::HICON m_hIcon = nullptr;
    bool m_bShownOnce = false;
    int m_iUnexpectedShowings = 0;
};

} // namespace Zeq::Ng
