#pragma once
// A wizard without a toolkit: a sheet that keeps its pages in order, moves
// between them as the buttons ask, and passes over a page that refuses
// activation in the direction of travel. A user interface shows it through
// IWizardSheetView and presses its buttons through Next, Back, Finish and
// Cancel. The sheet lives on the thread that made it (its window handle is
// bound there); NextPage and the wizard buttons may be asked from any thread
// and reach it as window messages.
#include "platform/winmsg/WindowMessages.h"

#include <cstdint>
#include <thread>
#include <vector>

namespace Zeq::Ng {

class CWizardPage;

// The wizard-button message; wParam the flags.
inline constexpr Platform::UINT PSM_SETWIZBUTTONS = 0x0400 + 112;
// Asks the sheet's thread to go to the next page.
inline constexpr Platform::UINT WM_WIZARD_NEXTPAGE = Platform::WM_APP + 1;

class IWizardSheetView
{
public:
    // 0 none, 1 Back, 2 Next, 3 Back and Next, 4 Finish.
    virtual void SetWizardButtons(uint32_t uiFlags) = 0;
    virtual void ShowPage(int iDialogId) = 0;

protected:
    ~IWizardSheetView() = default;
};

class CWizardSheet : private Platform::IWindowProc
{
public:
    enum class EEnd { Running, Finished, Cancelled };

    explicit CWizardSheet(IWizardSheetView& view);
    ~CWizardSheet() override;
    CWizardSheet(const CWizardSheet&) = delete;
    CWizardSheet& operator=(const CWizardSheet&) = delete;

    // The page must outlive the sheet's use of it.
    void AddPage(CWizardPage& page);
    // Activates the first page that accepts; false when none does.
    bool Start();
    // The page after the active one (the sheet's thread at once, another
    // thread through the sheet's window).
    void NextPage();

    // The buttons, on the sheet's thread.
    void Next();
    void Back();
    void Finish();
    void Cancel();

    EEnd GetEnd() const { return m_eEnd; }
    CWizardPage* GetActivePage() const;
    Platform::HWND GetWindow() const { return m_hWnd; }

private:
    void WindowProc(Platform::HWND hWnd, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        Platform::TPayloadPtr& pPayload) override;
    // Leaves the active page when it lets go, then activates the first page
    // from iIndex on in the direction of iStep that accepts.
    void Move(int iStep);

    IWizardSheetView& m_view;
    const std::thread::id m_thread;
    Platform::HWND m_hWnd = Platform::kNoWindow;
    std::vector<CWizardPage*> m_pages;
    int m_iActive = -1;
    EEnd m_eEnd = EEnd::Running;
};

} // namespace Zeq::Ng
