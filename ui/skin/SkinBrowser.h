#pragma once
// The web view of the skinned main window, used for the banner: loads one
// address without history, silently, stays hidden while a load fails and
// tries the same address again every 30 seconds until one loads. Only http
// and https addresses load. GUI thread only.
#include <memory>
#include <string>

#include "platform/ui/BrowserView.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CSkinBrowser : public Platform::CWnd, private Platform::IBrowserEvents
{
public:
    static constexpr Platform::UINT kPaneId = 0xE900;
    static constexpr Platform::UINT_PTR kRetryTimer = 1;
    static constexpr Platform::UINT kRetryMs = 30000;

    CSkinBrowser();
    ~CSkinBrowser() override;

    // The view as a hidden child of pParent; false when no web view can be
    // made.
    bool Create(Platform::CWnd* pParent, const Platform::RECT& rect, Platform::UINT uiId = kPaneId);

    // Cancels a pending retry and loads the address.
    void Navigate(const std::string& sUrl);
    void SetSilent(bool bSilent);
    const std::string& GetURL() const { return m_sUrl; }

protected:
    void OnTimer(Platform::UINT_PTR uiIdEvent);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void OnNavigateError(const std::string& sUrl, int iStatus) override;
    void OnNavigateComplete2(const std::string& sUrl) override;
    // Hides and shows the page, so it lays itself out anew in the view.
    void RefreshLayout();
    // The dialog folds or unfolds the view's band.
    void TellParentShownChanged();
    void Load();

    bool m_bNavigateError = false;
    std::string m_sUrl;
    std::unique_ptr<Platform::IBrowserView> m_pBrowser;
};

} // namespace Zeq::Ng
