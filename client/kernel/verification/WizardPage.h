#pragma once
// One page of a wizard sheet, shown by a user interface through
// IWizardPageView. Its activation sets the wizard buttons by its position;
// a page may refuse activation, leave, or keep the user on it. The page's
// window handle, bound to the thread that made it, carries what other
// threads ask it to show.
#include "platform/winmsg/WindowMessages.h"

#include <string>
#include <thread>

namespace Zeq::Ng {

// What the page shows, by control id; images by resource id.
class IWizardPageView
{
public:
    virtual void ShowControl(int iControl, bool bShow) = 0;
    virtual void EnableControl(int iControl, bool bEnable) = 0;
    virtual void SetText(int iControl, const std::string& sText) = 0;
    virtual std::string GetText(int iControl) = 0;
    virtual void SetImage(int iControl, int iImage) = 0;
    // The chosen radio button of the page's group, 0 for the first.
    virtual int GetSelectedChoice() = 0;

protected:
    ~IWizardPageView() = default;
};

// A text handed to a page's window.
struct TWizardText : Platform::TPayload
{
    explicit TWizardText(std::string sTextIn)
        : sText(std::move(sTextIn))
    {
    }
    std::string sText;
};

class CWizardPage : protected Platform::IWindowProc
{
public:
    enum EPosition { First = 1, Middle = 2, Last = 3 };

    CWizardPage(EPosition ePosition, int iDialogId, IWizardPageView& view);
    ~CWizardPage() override;
    CWizardPage(const CWizardPage&) = delete;
    CWizardPage& operator=(const CWizardPage&) = delete;

    int GetDialogId() const { return m_iDialogId; }

    // False refuses the page.
    virtual bool OnSetActive();
    // False keeps the user on the page.
    virtual bool OnKillActive() { return true; }
    // -1 keeps the user on the page.
    virtual int OnWizardNext() { return 0; }
    virtual int OnWizardBack() { return 0; }
    virtual bool OnWizardFinish() { return OnKillActive(); }
    virtual void OnCancel() { }

protected:
    bool IsOwnThread() const { return std::this_thread::get_id() == m_thread; }
    void WindowProc(Platform::HWND, Platform::UINT, Platform::WPARAM, Platform::LPARAM,
        Platform::TPayloadPtr&) override
    {
    }

    IWizardPageView& m_view;
    const Platform::HWND m_hWnd;

private:
    const EPosition m_ePosition;
    const int m_iDialogId;
    const std::thread::id m_thread;
};

} // namespace Zeq::Ng
