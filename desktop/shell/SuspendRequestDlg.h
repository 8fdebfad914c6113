#pragma once
// Asks the user whether the computer may suspend while calls are in
// progress. When the calls end while it asks, it counts down from 10 and
// then lets the suspend go ahead. DoModal gives IDYES (suspend) or IDNO.
// Enter and Escape do nothing. User-interface thread only.
#include "desktop/shell/ShellServices.h"
#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

class CSuspendRequestDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT kTemplateId = 881;
    static constexpr Platform::UINT kTextId = 1075;
    static constexpr Platform::UINT kYesId = 6;
    static constexpr Platform::UINT kNoId = 7;
    static constexpr Platform::UINT_PTR kCallsTimer = 1;
    static constexpr Platform::UINT kCallsIntervalMs = 2500;
    static constexpr Platform::UINT_PTR kCountTimer = 2;
    static constexpr Platform::UINT kCountIntervalMs = 1000;
    static constexpr int kCountFrom = 10;

    static constexpr Platform::UINT kLeftIconId = 1470;
    static constexpr Platform::UINT kRightIconId = 1471;

    CSuspendRequestDlg(IKernelAccess& kernel, Platform::CWnd* pParent);
    ~CSuspendRequestDlg() override;

protected:
    bool OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnTimer(Platform::UINT_PTR uiId);
    void OnYes();
    void OnNo();
    DECLARE_MESSAGE_MAP()

private:
    void ShowCount();

    IKernelAccess& m_kernel;
    Platform::HICON m_hWarning = nullptr;
    int m_iCount = 0;
};

} // namespace Zeq::Ng
