#pragma once
// The small modal "please wait" window shown while a request runs
// elsewhere: a line of text over a looping animation and, when someone
// listens for it, an Abort button. The work ends it from any thread with
// Close, or by sending the window kDoneMessage (ends with IDOK). Enter and
// Escape do nothing.
//
// One object serves many modal runs, each with its own number: work started
// for a run passes that number to Close, so a late close of an earlier run
// cannot end a later one.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/kernel/TextFormat.h"
#include "platform/ui/Dialog.h"
#include "ui/controls/GdiImageCtrl.h"

namespace Zeq::Ng {

class CBusyDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 175;
    static constexpr Platform::UINT kDoneMessage = Platform::WM_APP + 1;
    static constexpr Platform::UINT kTextId = 1075;
    static constexpr Platform::UINT kAnimationId = 1076;
    static constexpr Platform::UINT kAbortButton = 1047;
    static constexpr Platform::UINT kAnimationResource = 177;
    static constexpr uint32_t kPollMs = 250;

    explicit CBusyDlg(Platform::CWnd* pParent = nullptr);

    // The message sent to the window when Abort is pressed; the button shows
    // only when both are set.
    void SetAbortNotification(Platform::HWND hWnd, Platform::UINT uiMsg);

    // Shows the formatted text and runs until the work ends the dialog.
    template<class... TArgs> Platform::INT_PTR DoModal(std::string_view sFormat, const TArgs&... args)
    {
        m_sText = FormatTextWith(sFormat, args...);
        return Platform::CDialog::DoModal();
    }
    using Platform::CDialog::DoModal;

    // Any thread. The number of the run that shows, or of the next one when
    // none shows; take it before starting the work the run waits for.
    uint32_t GetRun() const { return m_uiRun.load(); }
    // Any thread. Ends run uiRun with iResult within one poll period after
    // it shows; a run that ended already is left alone. Without a number,
    // the run GetRun names now.
    void Close(int iResult) { Close(iResult, GetRun()); }
    void Close(int iResult, uint32_t uiRun);

    CGdiImageCtrl& GetAnimation() { return m_animation; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnTimer(Platform::UINT_PTR uiId);
    void OnAbort();
    Platform::LRESULT OnDone(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void EndRun(int iResult);

    std::string m_sText;
    CGdiImageCtrl m_animation;
    Platform::HWND m_hAbortWindow = Platform::kNoWindow;
    Platform::UINT m_uiAbortMessage = 0;
    std::atomic<uint32_t> m_uiRun {1};
    // The pending close: its run in the high half, its result in the low
    // half; 0 for none.
    std::atomic<uint64_t> m_uiClose {0};
};

} // namespace Zeq::Ng
