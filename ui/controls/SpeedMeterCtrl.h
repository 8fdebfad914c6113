#pragma once
// A circular dial ("ZeqSpeedMeter"): a dial picture, a needle that sweeps
// 270 degrees from the minimum (lower left) over the top to the maximum
// (lower right) and moves to a new value in small steps on timer 1, and a
// caption in an area of the dial. The picture is rendered for the window at
// the first paint and kept as a bitmap, so animation steps only copy it.
// GUI thread.
#include <string>
#include <string_view>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "ui/controls/ControlBase.h"
#include "ui/controls/GdiImage.h"

namespace Zeq::Ng {

class CSpeedMeterCtrl : public CCustomCtrl
{
public:
    static constexpr std::string_view kClassName = "ZeqSpeedMeter";
    static constexpr Platform::UINT_PTR kAnimationTimer = 1;
    static constexpr Platform::COLORREF kNeedleColor = Platform::RGB(176, 12, 19);

    CSpeedMeterCtrl();
    ~CSpeedMeterCtrl() override;

    // Drops the rendered dial; the next paint renders the new picture.
    void SetImage(Platform::UINT uiId, std::string_view sType);
    void SetRange(double dMinimum, double dMaximum);
    void SetAnimation(int iIntervalMs, int iDurationMs);
    void SetCenter(double dX, double dY);
    // Fractions of half the smaller client side.
    void SetNeedle(double dLength, double dStart);
    void SetNeedleWidth(double dFactor);
    // Fractions of the dial rectangle; the caption rectangle follows at the
    // next paint. bShow fills it in magenta (for laying out a dial).
    void SetTextArea(double dLeft, double dTop, double dRight, double dBottom, bool bShow);
    void SetTextRect(const Platform::RECT& rect, bool bShow);
    void SetText(std::string_view sText);
    const std::string& GetText() const { return m_sText; }
    void SetFont(const Platform::CFont& font);
    // Clamped to the range. Animated in steps of duration / interval ticks;
    // at once without an animation, or with an interval of 0 or above the
    // duration.
    void SetValue(double dValue);

    double GetValue() const { return m_dValue; }
    double GetTarget() const { return m_dTarget; }
    const Platform::RECT& GetDialRect() const { return m_dialRect; }
    const Platform::RECT& GetTextRect() const { return m_textRect; }
    Platform::HBITMAP GetDialBitmap() const { return m_hDial; }
    const CGdiImage& GetImage() const { return m_image; }

    // Face, dial, caption and needle over the client rectangle; what the
    // paint draws.
    void Draw(Platform::CDC& dc, const Platform::RECT& client);

protected:
    void OnPaint();
    void OnTimer(Platform::UINT_PTR uiIdEvent);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void DeleteDial();
    void DrawNeedle(Platform::CDC& dc, const Platform::RECT& client);

    Platform::CFont m_font;
    Platform::HBITMAP m_hDial = nullptr;
    CGdiImage m_image;
    Platform::RECT m_dialRect {};
    double m_dTextLeft = 0.0;
    double m_dTextTop = 0.0;
    double m_dTextRight = 0.0;
    double m_dTextBottom = 0.0;
    int m_iInterval = 20;
    int m_iDuration = 100;
    double m_dMinimum = 0.0;
    double m_dMaximum = 100.0;
    double m_dValue = 0.0;
    double m_dCenterX = 0.5;
    double m_dCenterY = 0.5;
    double m_dNeedleLength = 0.8;
    double m_dNeedleStart = 0.0;
    double m_dNeedleWidth = 1.0;
    double m_dTarget = 0.0;
    double m_dStep = 0.0;
    bool m_bShowTextArea = false;
    Platform::RECT m_textRect {};
    std::string m_sText;
};

} // namespace Zeq::Ng
