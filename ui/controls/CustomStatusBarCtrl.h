#pragma once
// The status bar of the skinned dialogs: the connection-quality indicator
// (id 1001) lives inside its first part from WM_CREATE to WM_DESTROY.
#include <memory>

#include "platform/ui/CommonControls.h"
#include "ui/controls/QualityCtrl.h"

namespace Zeq::Ng {

class CCustomStatusBarCtrl : public Platform::CStatusBarCtrl
{
public:
    static constexpr Platform::UINT kQualityId = 1001;

    CCustomStatusBarCtrl();
    ~CCustomStatusBarCtrl() override;

    // The first part, less 2 pixels left, 4 at the top, 2 right and 2 at the
    // bottom; also called by the main window after it set the parts.
    void PositionQuality();
    CQualityCtrl* GetQualityCtrl() const { return m_pQuality.get(); }

protected:
    Platform::LRESULT OnCreate(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnSize(Platform::UINT uiType, int iWidth, int iHeight);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<CQualityCtrl> m_pQuality;
};

} // namespace Zeq::Ng
