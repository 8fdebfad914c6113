#pragma once
// The base of the log-on pages: child dialogs over the log-on dialog's tab
// control. Their checks enable the host's OK button, Enter clicks it (when
// enabled) and Escape cancels the host. The host reads the pages' fields.
#include "platform/ui/Dialog.h"
#include "ui/controls/TabHost.h"

namespace Zeq::Ng {

class CLogonPage : public Platform::CDialog
{
public:
    // Makes the page a child of the host, hidden.
    bool CreatePage(Platform::UINT uiTemplateId, Platform::CWnd* pHost);
    // The first control that takes the tab key; nullptr when none does.
    Platform::CWnd* FirstTabStop() const;

protected:
    void OnOK() override;
    void OnCancel() override;
    // Enables or disables the host's OK button.
    void EnableHostOk(bool bEnable);
};

} // namespace Zeq::Ng
