#include "ui/skin/SkinImageV2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "platform/ui/CommonControls.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/SysColors.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinSyntax.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr COLORREF kKeyColour = RGB(255, 0, 255);
// The path of the main view's images, which share the window with its
// status bar.
constexpr const char* kMainViewImagePath = "skin/view/image";
constexpr std::array<const char*, CSkinImageV2::EdgeCount> kEdgeNames
    = {"left", "top", "right", "bottom", "width", "height"};

int ClampToInt(int64_t iValue)
{
    return static_cast<int>(
        std::clamp<int64_t>(iValue, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Far beyond any window, so that truncation to int is always defined.
int Truncate(double dValue)
{
    return static_cast<int>(std::clamp(dValue, -1e9, 1e9));
}

std::string ToUpper(std::string_view sText)
{
    std::string sUpper(sText);
    for (char& c : sUpper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return sUpper;
}

// The height of the window's status bar; 0 without one.
int StatusBarHeight(CWnd* pWnd)
{
    for (CWnd* pChild = pWnd->GetWindow(GW_CHILD); pChild != nullptr; pChild = pChild->GetWindow(GW_HWNDNEXT)) {
        if (dynamic_cast<CStatusBarCtrl*>(pChild) != nullptr) {
            RECT client;
            pChild->GetClientRect(&client);
            return client.Height();
        }
    }
    return 0;
}

bool BarShows(const CWnd& wnd, LONG idObject)
{
    SCROLLBARINFO info;
    return GetScrollBarInfo(wnd, idObject, &info)
        && (info.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE)) == 0;
}

// The picture with its key-colour pixels made transparent, so that every
// draw is one stretched blend instead of masking blits. The caller owns it.
HBITMAP KeyedCopy(HBITMAP hPicture, int& iWidth, int& iHeight)
{
    std::vector<uint8_t> bgra;
    if (!GetBitmapBgra(hPicture, &iWidth, &iHeight, bgra)) {
        iWidth = iHeight = 0;
        return nullptr;
    }
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        if (RGB(bgra[i + 2], bgra[i + 1], bgra[i]) == kKeyColour)
            bgra[i + 3] = 0;
    }
    return CreateBitmapFromBgra(iWidth, iHeight, bgra.data());
}

// One axis of the placement: near and far edge, the extent value, their
// anchors, the natural extent, the growth and the factor.
struct TAxis
{
    int iNear;
    int iFar;
    int iExtent;
    bool bNear;
    bool bFar;
    bool bExtent;
    int iNatural;
    double dGrowth;
    double dFactor;
};

// The edges of one axis, near then far (see the drawing rules in the
// layout file's description: missing edges come from the others or the
// natural size, then the anchors move or stretch them).
std::pair<double, double> PlaceAxis(const TAxis& axis)
{
    double dNear = axis.iNear;
    double dFar = axis.iFar;
    const bool bNear = axis.iNear != -1;
    const bool bFar = axis.iFar != -1;
    const bool bExtent = axis.iExtent != -1;
    if (!bNear || !bFar) {
        if (bNear && !bExtent)
            dFar = dNear + axis.iNatural;
        else if (bNear)
            dFar = dNear + axis.iExtent;
        else if (bFar && bExtent)
            dNear = dFar - axis.iExtent;
        else if (!bFar)
            dNear = 0, dFar = axis.iNatural;
        else
            dNear = dFar - axis.iNatural;
    }
    const int iSpan = Truncate(dFar - dNear);
    if (axis.bNear && axis.bFar) {
        dFar += axis.dGrowth;
    } else if (axis.bFar && axis.bExtent) {
        dFar += axis.dGrowth;
        dNear = dFar - iSpan;
    } else if (axis.bNear && axis.bExtent) {
        dFar = dNear + iSpan;
    } else if (axis.bNear) {
        dFar *= axis.dFactor;
    } else if (axis.bFar) {
        dNear *= axis.dFactor;
        dFar += axis.dGrowth;
    } else if (!axis.bExtent) {
        dNear *= axis.dFactor;
        dFar *= axis.dFactor;
    }
    return {dNear, dFar};
}

// A layout that had no size cannot be scaled from; such an element keeps
// its scale instead of dividing by zero.
double Factor(int iNow, int iLayout)
{
    return iLayout != 0 ? static_cast<double>(iNow) / iLayout : 1.0;
}

} // namespace

// Upper-cased, split at the first "-" (else the first "+"): the base before
// it, the number from the sign on (both the whole value without a sign).
//
//   base                                            position
//   L, LEFT, T, TOP                                 n
//   R, RIGHT                                        layout right + n
//   B, BOTTOM                                       layout bottom + n
//   W, WIDTH                                        layout width + n
//   H, HEIGHT                                       layout height + n
//   CX, CENTERX, CH, CENTERH, CENTERHORIZONTAL      layout width / 2 + n
//   CY, CENTERY, CV, CENTERV, CENTERVERTICAL        layout height / 2 + n
//   anything else (a plain number)                  n
int ParseSkinImagePosition(std::string_view sValue, const RECT& layout)
{
    const std::string sUpper = ToUpper(sValue);
    size_t uiSign = sUpper.find('-');
    if (uiSign == std::string::npos)
        uiSign = sUpper.find('+');
    const std::string sBase = uiSign == std::string::npos ? sUpper : sUpper.substr(0, uiSign);
    const std::string sNumber = uiSign == std::string::npos ? sUpper : sUpper.substr(uiSign);
    const int64_t n = SkinAtoi(sNumber);
    const auto is = [&sBase](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&sBase](const char* pszName) { return sBase == pszName; });
    };
    const int64_t iWidth = static_cast<int64_t>(layout.right) - layout.left;
    const int64_t iHeight = static_cast<int64_t>(layout.bottom) - layout.top;
    if (is({"R", "RIGHT"}))
        return ClampToInt(layout.right + n);
    if (is({"B", "BOTTOM"}))
        return ClampToInt(layout.bottom + n);
    if (is({"W", "WIDTH"}))
        return ClampToInt(iWidth + n);
    if (is({"H", "HEIGHT"}))
        return ClampToInt(iHeight + n);
    if (is({"CX", "CENTERX", "CH", "CENTERH", "CENTERHORIZONTAL"}))
        return ClampToInt(iWidth / 2 + n);
    if (is({"CY", "CENTERY", "CV", "CENTERV", "CENTERVERTICAL"}))
        return ClampToInt(iHeight / 2 + n);
    return ClampToInt(n);
}

CSkinImageV2::CSkinImageV2()
    : m_rcLayout {}
{
}

CSkinImageV2::~CSkinImageV2()
{
    if (m_hBitmap != nullptr)
        DeleteObject(m_hBitmap);
}

bool CSkinImageV2::Parse(SkinDocument* pDocument, CWnd* pWnd, const std::string& sPath, const std::string& sId)
{
    if (pDocument == nullptr || pWnd == nullptr)
        return false;
    pWnd->GetClientRect(&m_rcLayout);
    if (sPath == kMainViewImagePath) {
        m_iStatusBarHeight = StatusBarHeight(pWnd);
        m_rcLayout.bottom -= m_iStatusBarHeight;
    }

    if (!pDocument->GetAttribute(sPath, sId, "bitmap", m_sName) && !pDocument->GetAttribute(sPath, sId, "image", m_sName)
        && !pDocument->GetAttribute(sPath, sId, "file", m_sName))
        return false;

    for (int i = 0; i < EdgeCount; ++i) {
        std::string sValue;
        if (pDocument->GetAttribute(sPath, sId, kEdgeNames[i], sValue))
            m_positions[i] = ParseSkinImagePosition(sValue, m_rcLayout);
    }
    std::string sAnchor;
    if (pDocument->GetAttribute(sPath, sId, "anchor", sAnchor)) {
        for (char& c : sAnchor)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        for (int i = 0; i < EdgeCount; ++i)
            m_anchors[i] = sAnchor.find(kEdgeNames[i]) != std::string::npos;
    }
    // Layouts before version 2 keep an element's place and size unless told.
    if (pDocument->GetVersion() < 2) {
        if (!m_anchors[EdgeWidth] && !m_anchors[EdgeRight])
            m_anchors[EdgeLeft] = m_anchors[EdgeWidth] = true;
        if (m_positions[EdgeWidth] == -1 && m_positions[EdgeRight] == -1)
            m_anchors[EdgeWidth] = true;
        if (!m_anchors[EdgeHeight] && !m_anchors[EdgeBottom])
            m_anchors[EdgeTop] = m_anchors[EdgeHeight] = true;
        if (m_positions[EdgeHeight] == -1 && m_positions[EdgeBottom] == -1)
            m_anchors[EdgeHeight] = true;
    }

    // Loaded and keyed once here: drawing happens on every resize step.
    HBITMAP hPicture = nullptr;
    if (pDocument->LoadSkinImage(m_sName, &hPicture)) {
        m_hBitmap = KeyedCopy(hPicture, m_iNaturalWidth, m_iNaturalHeight);
        DeleteObject(hPicture);
    }
    return true;
}

RECT CSkinImageV2::GetPlacement(CWnd* pWnd) const
{
    RECT current {};
    pWnd->GetClientRect(&current);
    current.bottom -= m_iStatusBarHeight;
    // Placed as if the window showed no scroll bars.
    if (BarShows(*pWnd, OBJID_VSCROLL))
        current.right += GetSystemMetrics(SM_CXVSCROLL);
    if (BarShows(*pWnd, OBJID_HSCROLL))
        current.bottom += GetSystemMetrics(SM_CYHSCROLL);
    const int iWidth = current.Width();
    const int iHeight = current.Height();
    const int iLayoutWidth = m_rcLayout.Width();
    const int iLayoutHeight = m_rcLayout.Height();

    const auto [dLeft, dRight] = PlaceAxis({m_positions[EdgeLeft], m_positions[EdgeRight], m_positions[EdgeWidth],
        m_anchors[EdgeLeft], m_anchors[EdgeRight], m_anchors[EdgeWidth], m_iNaturalWidth,
        static_cast<double>(iWidth) - iLayoutWidth, Factor(iWidth, iLayoutWidth)});
    const auto [dTop, dBottom] = PlaceAxis({m_positions[EdgeTop], m_positions[EdgeBottom], m_positions[EdgeHeight],
        m_anchors[EdgeTop], m_anchors[EdgeBottom], m_anchors[EdgeHeight], m_iNaturalHeight,
        static_cast<double>(iHeight) - iLayoutHeight, Factor(iHeight, iLayoutHeight)});
    return {Truncate(dLeft), Truncate(dTop), Truncate(dRight), Truncate(dBottom)};
}

void CSkinImageV2::Draw(CDC* pDC, CWnd* pWnd) const
{
    if (m_hBitmap == nullptr || pDC == nullptr || pWnd == nullptr)
        return;
    const RECT place = GetPlacement(pWnd);
    if (place.Width() <= 0 || place.Height() <= 0)
        return;
    CDC picture;
    if (!picture.CreateCompatibleDC(pDC))
        return;
    CBitmap bitmap;
    bitmap.Attach(m_hBitmap);
    CBitmap* pOld = picture.SelectObject(&bitmap);
    pDC->AlphaBlend(place.left, place.top, place.Width(), place.Height(), &picture, 0, 0, m_iNaturalWidth,
        m_iNaturalHeight, BLENDFUNCTION {});
    picture.SelectObject(pOld);
    bitmap.Detach();
}

bool LoadSkinImages(CSkinImageList& list, SkinDocument* pDocument, CWnd* pWnd, const std::string& sViewPath,
    const std::string& sViewId)
{
    FreeSkinImages(list);
    std::vector<std::string> ids;
    if (pDocument == nullptr || !pDocument->GetChildIds(sViewPath, sViewId, "image", ids))
        return false;
    const std::string sPath = sViewPath + "/image";
    for (const std::string& sId : ids) {
        if (sId.starts_with("#"))
            continue;
        auto pImage = std::make_unique<CSkinImageV2>();
        if (pImage->Parse(pDocument, pWnd, sPath, sId))
            list.push_back(std::move(pImage));
    }
    return !list.empty();
}

void DrawSkinImages(const CSkinImageList& list, CDC* pDC, CWnd* pWnd)
{
    for (const std::unique_ptr<CSkinImageV2>& pImage : list)
        pImage->Draw(pDC, pWnd);
}

void FreeSkinImages(CSkinImageList& list)
{
    list.clear();
}

} // namespace Zeq::Ng
