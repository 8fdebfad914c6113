#pragma once
// The splash window: a picture shaped by its non-magenta pixels, centred on
// the screen, with text lines, a status line, a progress bar and a free
// text field; it closes itself after its auto-close time. It lives on the
// user-interface thread; its controller reaches it through its handle and
// the messages WM_APP to WM_APP + 4, whose records it frees.
#include <cstdint>
#include <string>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

namespace Zeq::Ng {

class CSplashController;

// What WM_APP + 2 to WM_APP + 4 carry as payloads.
struct TSplashStatus : Platform::TPayload
{
    std::string sText;
};
struct TSplashProgress : Platform::TPayload
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t iWidth = 0;
    int32_t iUpper = 0;
};
struct TSplashText : Platform::TPayload
{
    Platform::RECT rect;
    std::string sText;
};

class CSplashWnd : public Platform::CWnd
{
public:
    static constexpr Platform::UINT kSetRange = Platform::WM_APP;
    static constexpr Platform::UINT kSetPos = Platform::WM_APP + 1;
    static constexpr Platform::UINT kStep = Platform::WM_APP + 2;
    static constexpr Platform::UINT kShowProgress = Platform::WM_APP + 3;
    static constexpr Platform::UINT kShowText = Platform::WM_APP + 4;
    static constexpr Platform::UINT kProgressId = 1000;
    static constexpr Platform::UINT kStatusId = 1001;
    static constexpr Platform::UINT kTextId = 1002;
    static constexpr Platform::UINT_PTR kCloseTimer = 1;

    CSplashWnd();
    ~CSplashWnd() override;

    // The picture source, set before Create.
    void SetFile(std::string sPath);
    void SetResource(uint16_t uiId);
    // The window takes the bitmap over.
    void SetBitmap(Platform::HBITMAP hBitmap);
    void SetStatusPosition(Platform::POINT point) { m_statusAt = point; }
    void SetAutoClose(int32_t iMs) { m_iAutoCloseMs = iMs; }
    void SetClickHides(bool bClickHides) { m_bClickHides = bClickHides; }
    void SetController(CSplashController* pController) { m_pController = pController; }

    // Loads the picture and makes the window; true also without a picture
    // (the window is then 0 x 0 and shows nothing).
    bool Create();
    Platform::SIZE GetPictureSize() const { return {m_iWidth, m_iHeight}; }

protected:
    void OnPaint();
    void OnTimer(Platform::UINT_PTR uiId);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    Platform::LRESULT OnSysCommand(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnSetRange(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnSetPos(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnStep(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnShowProgress(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnShowText(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()

private:
    enum class ESource { Resource, File, Bitmap };

    Platform::HBITMAP LoadPicture();
    void ShowIfHidden(Platform::CWnd& control);

    CSplashController* m_pController = nullptr;
    Platform::POINT m_statusAt {98, 230};
    Platform::CBitmap m_picture;
    int32_t m_iHeight = 0;
    int32_t m_iWidth = 0;
    Platform::CWnd m_owner;
    ESource m_eSource = ESource::Resource;
    uint16_t m_uiResource = 0;
    std::string m_sPath;
    Platform::HBITMAP m_hGiven = nullptr;
    Platform::CProgressCtrl m_progress;
    Platform::CEdit m_status;
    Platform::CEdit m_text;
    Platform::CFont m_font;
    bool m_bClickHides = false;
    int32_t m_iAutoCloseMs = -1;
    Platform::HRGN m_hRegion = nullptr;
};

} // namespace Zeq::Ng
