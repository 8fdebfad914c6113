/*
 * Shows a picture for the current level and explains it in a pop-up. m_iLevel picks both picture
 * and text, and SetQuality, the one place that changes it, keeps it in range, so the others index
 * without checking. The pop-up's object is made when the control gets its window, the pop-up's
 * window at the first mouse move; OnDestroy ends both.
 */
#include "ui/controls/QualityCtrl.h"

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/PaintDc.h"
#include "ui/controls/ControlBase.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The pictures' resources and the texts' strings, by level.
constexpr UINT kPictures[CQualityCtrl::kLevels] = {948, 947, 952, 950, 951, 949};
// Must keep the order of the pictures: level 3 takes picture 950 and text 738.
constexpr uint32_t kTexts[CQualityCtrl::kLevels] = {735, 736, 737, 738, 739, 740};
constexpr uint32_t kMoreInfoLink = 741;

} // namespace

BEGIN_MESSAGE_MAP(CQualityCtrl, CWnd)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CQualityCtrl::CQualityCtrl()
{
    RegisterControlClass(kClassName);
    for (int i = 0; i < kLevels; ++i)
        m_images[static_cast<size_t>(i)].LoadFromResource(kPictures[i], "PNG");
}

CQualityCtrl::~CQualityCtrl() = default;

bool CQualityCtrl::Create(std::string_view sWindowText, const RECT& rect, CWnd* pParent, UINT uiId, DWORD dwStyle)
{
    return CWnd::Create(kClassName, sWindowText, dwStyle, rect, pParent, uiId);
}

void CQualityCtrl::PreSubclassWindow()
{
    CWnd::PreSubclassWindow();
    Prepare();
}

void CQualityCtrl::Prepare()
{
    ModifyStyle(WS_BORDER, WS_CHILD | WS_TABSTOP);
    // OnDestroy drops the object, so a control that is created again gets a new one here.
    if (m_pInfo == nullptr)
        m_pInfo = std::make_unique<CInfoWnd>();
}

bool CQualityCtrl::SetQuality(int iLevel)
{
    // The level picks a picture: one outside the six is refused.
    if (iLevel < 0 || iLevel >= kLevels)
        return false;
    if (iLevel == m_iLevel)
        return true;
    m_iLevel = iLevel;
    // A closed pop-up is left alone; the next mouse move hands it the current text anyway.
    if (m_pInfo != nullptr && m_pInfo->GetSafeHwnd() != kNoWindow && m_pInfo->IsWindowVisible())
        m_pInfo->Show(GetCursorPos(), kChangeDelayMs, GetTooltipText());
    Invalidate();
    return true;
}

std::string CQualityCtrl::GetTooltipText() const
{
    std::string sText = LoadTranslatedString(kTexts[m_iLevel]);
    if (!sText.empty())
        sText += "\r\n" + FormatTranslatedString(kMoreInfoLink, GetWwwUrl(), m_iLevel);
    return sText;
}

void CQualityCtrl::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    m_images[static_cast<size_t>(m_iLevel)].DrawStretched(&dc, client);
}

void CQualityCtrl::OnMouseMove(UINT, POINT point)
{
    if (m_pInfo != nullptr) {
        if (m_pInfo->GetSafeHwnd() == kNoWindow)
            m_pInfo->Create(this);
        // Show is given screen coordinates, as with GetCursorPos in SetQuality.
        ClientToScreen(&point);
        m_pInfo->Show(point, kHoverDelayMs, GetTooltipText());
    }
    Default();
}

void CQualityCtrl::OnDestroy()
{
    Default();
    if (m_pInfo != nullptr) {
        // The window is destroyed while its object still exists.
        if (m_pInfo->GetSafeHwnd() != kNoWindow)
            m_pInfo->DestroyWindow();
        m_pInfo.reset();
    }
}

} // namespace Zeq::Ng
