/*
 * Keeps a picture and a grey twin of it, and paints one of the two over the background through a
 * CMemDCOld. A successful load or SetImage ends in OnImageLoaded, which rebuilds the twin and
 * starts the animation if there are several frames. Clear releases both, also when the window is
 * destroyed.
 */
#include "ui/controls/GdiImageCtrl.h"

#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "ui/controls/MemDCOld.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CGdiImageCtrl, CControlBase)
ON_WM_PAINT()
ON_WM_SETCURSOR()
ON_WM_LBUTTONUP()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CGdiImageCtrl::CGdiImageCtrl()
    : CControlBase(kClassName)
    , m_pImage(std::make_unique<CGdiImage>())
    , m_pGreyImage(std::make_unique<CGdiImage>())
    , m_background(GetSysColor(COLOR_BTNFACE))
{
}

CGdiImageCtrl::~CGdiImageCtrl() = default;

bool CGdiImageCtrl::Loaded(bool bLoaded)
{
    if (!bLoaded)
        return false;
    OnImageLoaded();
    Invalidate();
    return true;
}

bool CGdiImageCtrl::LoadFromFile(const std::string& sPath)
{
    return Loaded(m_pImage->LoadFromFile(sPath, false));
}

bool CGdiImageCtrl::LoadFromResource(UINT uiId, std::string_view sType)
{
    return Loaded(m_pImage->LoadFromResource(uiId, sType));
}

bool CGdiImageCtrl::LoadFromMemory(const void* pBytes, size_t uiSize)
{
    return Loaded(m_pImage->LoadFromMemory(pBytes, uiSize));
}

bool CGdiImageCtrl::SetImage(const CGdiImage& image)
{
    if (!image.IsLoaded())
        return false;
    m_pImage->Copy(image);
    OnImageLoaded();
    return true;
}

void CGdiImageCtrl::OnImageLoaded()
{
    // Copy shares the decoded picture, so the twin adds a colour matrix of its own and no second
    // decode.
    m_pGreyImage->Copy(*m_pImage);
    m_pGreyImage->SetGrayscale(true);
    if (m_pImage->IsAnimated())
        m_pImage->StartAnimation(this, 0, 0);
}

void CGdiImageCtrl::Clear()
{
    m_pImage->Release();
    m_pGreyImage->Release();
    Invalidate();
}

void CGdiImageCtrl::SetBackgroundColor(COLORREF colour)
{
    m_background = colour;
    Invalidate();
}

void CGdiImageCtrl::OnPaint()
{
    CPaintDC paint(this);
    CMemDCOld dc(&paint);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_background);
    if (m_pImage->IsAnimated()) {
        // The active frame of the animation, at its natural size, enabled
        // or not.
        m_pImage->DrawAt(&dc, 0, 0);
        return;
    }
    // BF_ADJUST shrinks client by the edge just drawn, so the stretch below fills only the inside
    // and leaves the edge visible.
    if ((GetStyle() & WS_BORDER) != 0)
        dc.DrawEdge(&client, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    CGdiImage& shown = IsWindowEnabled() ? *m_pImage : *m_pGreyImage;
    shown.DrawStretched(&dc, client);
}

bool CGdiImageCtrl::OnSetCursor(CWnd*, UINT, UINT)
{
    if (!m_bClickable)
        return Default() != 0;
    SetCursor(LoadSystemCursor(IDC_HAND));
    return true;
}

void CGdiImageCtrl::OnLButtonUp(UINT, POINT)
{
    // The parent may destroy this control while it handles the command. The handle is therefore
    // kept in a local, and members are used again only if it still maps to this object.
    const HWND hWnd = m_hWnd;
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_COMMAND, GetDlgCtrlID(), 0);
    if (CWnd::FromHandle(hWnd) == this)
        Default();
}

void CGdiImageCtrl::OnDestroy()
{
    // Releasing the picture ends its animation, which would otherwise go on for a window that is
    // gone.
    Clear();
    Default();
}

} // namespace Zeq::Ng
