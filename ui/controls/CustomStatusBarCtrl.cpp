/*
 * Hosts a quality control as a child of a status bar and fits it into the first part on every size
 * message. Creation and sizing run the bar's own processing through Default() first, while
 * destruction runs it last, after the child is gone. If the child cannot be created its pointer is
 * reset, and the later steps skip it.
 */
#include "ui/controls/CustomStatusBarCtrl.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CCustomStatusBarCtrl, CStatusBarCtrl)
ON_MESSAGE(WM_CREATE, OnCreate)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CCustomStatusBarCtrl::CCustomStatusBarCtrl() = default;

CCustomStatusBarCtrl::~CCustomStatusBarCtrl() = default;

LRESULT CCustomStatusBarCtrl::OnCreate(WPARAM, LPARAM)
{
    Default();
    m_pQuality = std::make_unique<CQualityCtrl>();
    if (!m_pQuality->Create("QualityCtrl", RECT {}, this, kQualityId, WS_CHILD | WS_VISIBLE))
        m_pQuality.reset();
    return 0;
}

void CCustomStatusBarCtrl::OnSize(UINT, int, int)
{
    Default();
    PositionQuality();
}

void CCustomStatusBarCtrl::OnDestroy()
{
    if (m_pQuality != nullptr) {
        m_pQuality->DestroyWindow();
        m_pQuality.reset();
    }
    Default();
}

void CCustomStatusBarCtrl::PositionQuality()
{
    if (m_pQuality == nullptr || m_pQuality->GetSafeHwnd() == kNoWindow)
        return;
    int edges[3] = {};
    GetParts(3, edges);
    RECT client;
    GetClientRect(&client);
    // With a first part ending at 120 and a client 24 high, the child gets position 2, 4 and size
    // 116 by 18.
    m_pQuality->MoveWindow(2, 4, edges[0] - 2 - 2, client.bottom - 4 - 2, false);
}

} // namespace Zeq::Ng
