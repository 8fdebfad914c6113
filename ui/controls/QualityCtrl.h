#pragma once
// The connection-quality indicator ("ZeqQualityCtrl"): one of six pictures
// for the levels 0 (no call) to 5 (excellent), and an info pop-up that
// explains the current level when the mouse moves over it.
#include <array>
#include <memory>
#include <string>

#include "platform/ui/Wnd.h"
#include "ui/controls/GdiImage.h"
#include "ui/controls/InfoWnd.h"

namespace Zeq::Ng {

class CQualityCtrl : public Platform::CWnd
{
public:
    static constexpr std::string_view kClassName = "ZeqQualityCtrl";
    static constexpr int kLevels = 6;
    static constexpr Platform::UINT kHoverDelayMs = 250;
    static constexpr Platform::UINT kChangeDelayMs = 500;

    // Registers the class when needed and loads the six pictures.
    CQualityCtrl();
    ~CQualityCtrl() override;

    bool Create(std::string_view sWindowText, const Platform::RECT& rect, Platform::CWnd* pParent,
        Platform::UINT uiId, Platform::DWORD dwStyle = Platform::WS_CHILD | Platform::WS_VISIBLE);

    // False, and nothing changed, for a level outside 0 to 5. The current
    // level again repaints nothing; a new one goes to an open pop-up.
    bool SetQuality(int iLevel);
    int GetQuality() const { return m_iLevel; }
    // The level's text, a line break and the link to the web site's page
    // on quality.
    std::string GetTooltipText() const;
    CInfoWnd* GetInfoWnd() const { return m_pInfo.get(); }

protected:
    void PreSubclassWindow() override;
    void OnPaint();
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // No border, a child that tab stops on, and the pop-up's object.
    void Prepare();

    int m_iLevel = 0;
    std::array<CGdiImage, kLevels> m_images;
    std::unique_ptr<CInfoWnd> m_pInfo;
};

} // namespace Zeq::Ng
