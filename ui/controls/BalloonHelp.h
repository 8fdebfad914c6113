#pragma once
// A speech balloon: a rounded rectangle with a tail whose tip touches an
// anchor point on the screen, a bold title line with an optional small icon
// and close box, and a rich content text. It fades in and out where a
// compositor shows window alpha and the desktop wants tooltip fades, and
// closes on the events its options name. User-interface thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Wnd.h"
#include "ui/controls/HtmlDraw.h"

namespace Zeq::Ng {

class CBalloonHelp : public Platform::CWnd
{
public:
    enum EOption : Platform::UINT {
        kCloseOnLButtonUp = 0x001, // and tell the parent (notify message, WM_LBUTTONUP, 0)
        kCloseOnRButtonUp = 0x002,
        kCloseOnMouseMove = 0x004, // more than the tolerance from where the pointer was
        kCloseOnKeyDown = 0x008, // any key in the program
        kDeleteThisOnClose = 0x010,
        kShowCloseButton = 0x020,
        kShowInnerShadow = 0x040,
        kShowTopMost = 0x080,
        kDisableFadeIn = 0x100,
        kDisableFadeOut = 0x200,
    };

    static constexpr Platform::UINT_PTR kFadeInTimer = 3333;
    static constexpr Platform::UINT_PTR kFadeOutTimer = 3334;
    static constexpr Platform::UINT_PTR kLifetimeTimer = 3335;
    static constexpr Platform::UINT_PTR kMousePollTimer = 3336;
    static constexpr Platform::UINT kFadeMs = 25;
    static constexpr int kFadeStep = 25;
    static constexpr Platform::UINT kMousePollMs = 100;
    static constexpr Platform::UINT kCloseBoxPollMs = 500;
    static constexpr int32_t kCloseBoxSize = 16;
    // Window size = client size + (2 * kBorder, 2 * kBorder + kTailHeight).
    static constexpr int32_t kBorder = 8;
    static constexpr int32_t kTailHeight = 20;
    static constexpr int32_t kContentGap = 8;
    static constexpr int32_t kCornerSize = 24;

    // Where the window goes and how it is cut, for a window size and an
    // anchor on the desktop.
    struct TShape
    {
        Platform::POINT topLeft; // screen
        Platform::POINT tail[3]; // window; tail[1] is the tip
        Platform::RECT body; // window; the rounded rectangle
        bool bTailAtTop = false;
    };
    static TShape ComputeShape(Platform::SIZE window, Platform::POINT anchor, const Platform::RECT& desktop);

    // A self-deleting balloon; an icon id (IDI_...) of 0 shows none. The
    // balloon's window, or kNoWindow when it could not be made.
    static Platform::HWND LaunchBalloon(std::string_view sTitle, std::string_view sContent, Platform::POINT anchor,
        Platform::UINT_PTR uiIcon, Platform::UINT uiOptions, Platform::CWnd* pParent, std::string_view sUrl,
        Platform::UINT uiLifetimeMs, Platform::UINT uiNotifyMessage);

    CBalloonHelp();
    ~CBalloonHelp() override;

    // Fails without a parent. A lifetime of 0 keeps it until a closing
    // event.
    bool Create(std::string_view sTitle, std::string_view sContent, Platform::POINT anchor, Platform::UINT uiOptions,
        Platform::CWnd* pParent, std::string_view sUrl = {}, Platform::UINT uiLifetimeMs = 0,
        Platform::HICON hIcon = nullptr);
    // Starts the fade-out; the window goes at its end.
    void HideBalloon();

    // Each setter places and cuts the balloon anew when it exists. Fonts
    // are copied.
    void SetTitleFont(const Platform::LOGFONT& font);
    void SetContentFont(const Platform::LOGFONT& font);
    void SetIcon(Platform::HICON hIcon);
    void SetIcon(Platform::HBITMAP hBitmap, Platform::COLORREF maskColour);
    void SetIcon(const Platform::CImageList& images, int iImage);
    void SetUrl(std::string_view sUrl);
    void SetLifetime(Platform::UINT uiLifetimeMs);
    void SetAnchorPoint(Platform::POINT anchor);
    void SetTitle(std::string_view sTitle);
    void SetContent(std::string_view sContent);
    void SetMouseMoveTolerance(int32_t iPixels);
    // These two only repaint.
    void SetForegroundColor(Platform::COLORREF colour);
    void SetBackgroundColor(Platform::COLORREF colour);
    void SetNotifyMessage(Platform::UINT uiMessage) { m_uiNotifyMessage = uiMessage; }

    Platform::UINT GetOptions() const { return m_uiOptions; }
    Platform::UINT GetLifetime() const { return m_uiLifetimeMs; }
    Platform::POINT GetAnchorPoint() const { return m_anchor; }
    int GetAlpha() const { return m_iAlpha; }
    // The client area inside the window: the border, and the tail's side.
    const Platform::RECT& GetClientArea() const { return m_rcClientArea; }
    // The window's region as last applied, window coordinates.
    const Platform::CRgn& GetRegion() const { return m_region; }
    // Balloons that delete themselves, alive now, for finding leaks.
    static int LiveSelfDeletingCount();

protected:
    // The title line's size; drawn into the client area when asked.
    virtual Platform::SIZE DrawHeader(Platform::CDC* pDC, bool bDraw);
    // The content's size; drawn at iTop of the client area when asked.
    virtual Platform::SIZE DrawContent(Platform::CDC* pDC, int32_t iTop, bool bDraw);

    void OnPaint();
    void OnTimer(Platform::UINT_PTR uiId);
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnRButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnClose();
    void OnDestroy();
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()

private:
    void PositionWindow();
    void PaintFrame(Platform::CDC& dc);
    void ApplyAlpha();
    // Window coordinates to the client area's.
    Platform::POINT ToClient(Platform::POINT point) const;
    Platform::RECT CloseBoxRect() const;
    void RedrawCloseBox();
    void HandleMouseMove(Platform::POINT point);
    void SetIconImage(const Platform::CImageList& images, int iImage);

    CHtmlDraw m_content;
    Platform::UINT m_uiOptions = 0;
    Platform::UINT m_uiLifetimeMs = 0;
    std::string m_sContent;
    std::string m_sUrl;
    Platform::POINT m_anchor;
    Platform::CImageList m_icon;
    std::unique_ptr<Platform::CFont> m_pTitleFont;
    std::unique_ptr<Platform::CFont> m_pContentFont;
    Platform::COLORREF m_crBackground;
    Platform::COLORREF m_crForeground;
    Platform::CRgn m_region;
    int m_iAlpha = 255;
    Platform::POINT m_mouseAtShow;
    Platform::UINT m_uiCloseState;
    int32_t m_iMouseMoveTolerance = 3;
    Platform::UINT m_uiNotifyMessage = 0;
    Platform::RECT m_rcClientArea;
    bool m_bSelfDeleting = false;
};

} // namespace Zeq::Ng
