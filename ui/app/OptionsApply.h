#pragma once
// The options sheet as the main window's options command runs it: the
// window's values go into the pages before the sheet shows and, when the
// user accepts, come back into TOptionsPages, which the window applies
// (CZeriDarevoDlg::ApplyOptions). Values of pages the sheet does not list
// yet come back as the window gave them. The Connection page follows the
// process-wide kernel. UI thread.
#include <cstdint>
#include <memory>

#include "ui/app/OptionsKernel.h"
#include "ui/app/OptionsPages.h"

namespace Zeq::Ng {

class CZeriDarevoDlg;
class ICallSettingsHost;

class COptionsApply : public IOptionsDialogs
{
public:
    // The General page's link runs the window's profile command; the call
    // settings page reads the window's own record and the kernel's state.
    explicit COptionsApply(CZeriDarevoDlg& window);
    ~COptionsApply() override;

    // The audio wizard records for this long on its verify page.
    static constexpr int32_t kAudioWizardSeconds = 10;

    bool RunOptionsSheet(Platform::CWnd& owner, int iStartPage, TOptionsPages& pages) override;
    // The audio set-up wizard, modal; its names replace these on "Finish".
    bool RunAudioWizard(Platform::CWnd& owner, std::string& sInput, std::string& sOutput, std::string& sRing) override;

private:
    CZeriDarevoDlg& m_window;
    std::unique_ptr<ICallSettingsHost> m_pCallSettingsHost;
    CKernelConnectionState m_connectionState;
};

} // namespace Zeq::Ng
