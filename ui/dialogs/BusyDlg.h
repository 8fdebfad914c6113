#pragma once
// The small modal "please wait" window shown while a request runs
// elsewhere: a line of text and, when someone listens for it, an Abort
// button. The work ends it from any thread with Close, or by sending the
// window kDoneMessage (ends with IDOK). Enter and Escape do nothing.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "client/kernel/TextFormat.h"
#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

class CBusyDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 175;
    static constexpr Platform::UINT kDoneMessage = Platform::WM_APP + 1;
    static constexpr Platform::UINT kAbortButton = 1047;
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

    // Any thread. Ends the current run, or the next one when none shows
    // yet, with iResult within one poll period.
    void Close(int iResult);

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnTimer(Platform::UINT_PTR uiId);
    void OnAbort();
    Platform::LRESULT OnDone(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void EndRun(int iResult);

    std::string m_sText;
    Platform::HWND m_hAbortWindow = Platform::kNoWindow;
    Platform::UINT m_uiAbortMessage = 0;
    std::mutex m_closeLock;
    bool m_bCloseSignalled = false;
    int m_iResult = Platform::IDOK;
};

} // namespace Zeq::Ng
