/*
 * Paints a skinned text window in two steps: the erase handler lays down colour and picture, then
 * the paint handler draws the window text transparently over them and measures it. Colours are
 * reset while the window is being attached, so LoadFromSkin has to follow Create. The text extent
 * is refreshed by painting alone and is stale after a text change until the next paint.
 */
#include "ui/skin/SkinText.h"

#include "platform/ui/Dc.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "ui/controls/ControlBase.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

void EraseSkinBackground(CDC& dc, const RECT& client, COLORREF colour, const std::string& sImage)
{
    // The colour goes down first, so it remains visible when no picture is named or loading fails.
    dc.FillSolidRect(client, colour);
    HBITMAP hBitmap = nullptr;
    if (sImage.empty() || !SkinDocument::GetInstance().LoadSkinImage(sImage, &hBitmap))
        return;
    DrawBitmapHandleStretched(&dc, hBitmap, client.left, client.top, client.Width(), client.Height());
    // The bitmap is loaded for this one erase and released here; without this each repaint would
    // leak a handle.
    DeleteObject(hBitmap);
}

BEGIN_MESSAGE_MAP(CSkinText, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSkinText::CSkinText()
    : m_bkColor(GetSysColor(COLOR_BTNFACE))
    , m_textColor(GetSysColor(COLOR_WINDOWTEXT))
    , m_rcTextExtent {}
{
    // The class name must be registered before Create passes it on.
    RegisterControlClass(kClassName);
}

CSkinText::~CSkinText() = default;

bool CSkinText::Create(std::string_view sText, DWORD dwStyle, const RECT& rect, CWnd* pParent, UINT uiId)
{
    return CWnd::Create(kClassName, sText, dwStyle, rect, pParent, uiId);
}

void CSkinText::PreSubclassWindow()
{
    ResetLook();
    CWnd::PreSubclassWindow();
}

void CSkinText::ResetLook()
{
    m_bkColor = GetSysColor(COLOR_BTNFACE);
    m_textColor = GetSysColor(COLOR_WINDOWTEXT);
    m_bCapture = false;
}

void CSkinText::LoadFromSkin(const std::string& sPath, const std::string& sId)
{
    // Defaults are restored first because a lookup without a result leaves its output as it was;
    // otherwise values of a previously loaded element would remain.
    m_bkColor = GetSysColor(COLOR_BTNFACE);
    m_textColor = GetSysColor(COLOR_WINDOWTEXT);
    m_sBkImage.clear();
    const SkinDocument& skin = SkinDocument::GetInstance();
    skin.GetColor(sPath, sId, "bkcolor", m_bkColor);
    skin.GetColor(sPath, sId, "textcolor", m_textColor);
    skin.GetAttribute(sPath, sId, "bkimage", m_sBkImage);
}

bool CSkinText::OnEraseBkgnd(CDC* pDC)
{
    RECT client;
    GetClientRect(&client);
    EraseSkinBackground(*pDC, client, m_bkColor, m_sBkImage);
    // Reports the background as erased, so default erasing does not paint over it.
    return true;
}

void CSkinText::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);

    const int iSaved = dc.SaveDC();
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    dc.SetTextColor(m_textColor);
    dc.SetBkMode(TRANSPARENT);
    const std::string sText = GetWindowText();
    RECT text = client;
    dc.DrawText(sText, &text, 0);
    m_rcTextExtent = {0, 0, client.right, client.bottom};
    // DT_CALCRECT draws nothing and shrinks the rectangle to the text. It has to run before
    // RestoreDC, while the drawing font is still selected.
    dc.DrawText(sText, &m_rcTextExtent, DT_CALCRECT);
    dc.RestoreDC(iSaved);
}

void CSkinText::OnLButtonDown(UINT, POINT)
{
    // Capture brings the release here even if the pointer has left the window by then.
    SetCapture();
    m_bCapture = true;
    Default();
}

void CSkinText::OnLButtonUp(UINT, POINT)
{
    if (m_bCapture) {
        ReleaseCapture();
        m_bCapture = false;
    }
    Default();
}

} // namespace Zeq::Ng
