#pragma once
// The base of the log-on pages: child pages over a host's tab control. Two
// hosts use them, chosen at construction: the log-on dialog, whose OK
// button the pages' checks enable and Enter clicks (when enabled), and the
// first-run wizard, whose Next button the checks show or hide and Enter
// clicks (when shown). Escape cancels the host. The host reads the pages'
// fields.
#include "platform/ui/Dialog.h"
#include "ui/panes/ChildDialog.h"

namespace Zeq::Ng {

enum class ELogonPageHost { Dialog, Wizard };

class CLogonPage : public CChildDialog
{
public:
    // The first-run wizard's button that the pages' checks offer.
    static constexpr Platform::UINT kWizardButton = 1601;

    CLogonPage(Platform::UINT uiTemplateId, ELogonPageHost eHost);

    // Makes the page a child of the host, hidden.
    bool CreatePage(Platform::UINT uiTemplateId, Platform::CWnd* pHost);
    // The first control that takes the tab key; nullptr when none does.
    Platform::CWnd* FirstTabStop() const;
    // Offers the host's button or not, from the page's fields.
    virtual void UpdateOkState() = 0;
    bool IsWizardPage() const { return m_eHost == ELogonPageHost::Wizard; }

protected:
    void OnOK() override;
    void OnCancel() override;
    // The log-on dialog's OK enabled, or the wizard's button shown.
    void EnableHostOk(bool bEnable);

private:
    ELogonPageHost m_eHost;
};

} // namespace Zeq::Ng
