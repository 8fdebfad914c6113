#pragma once
// The level meter of the skinned windows ("ZeqSkinProgressCtrl"): solid in
// colour 1 up to a threshold, shaded through up to three colours beyond it.
// A rise shows at once; a fall sinks over ten ticks of 10 ms. It paints
// only when the bar's end moves by a pixel: the meters of a call get a new
// level ten times a second.
#include <optional>

#include "platform/ui/Dc.h"
#include "ui/controls/ControlBase.h"

namespace Zeq::Ng {

// The colour at step iStep + 1 of iSteps from c2 toward c1.
Platform::COLORREF InterpolateColor(Platform::COLORREF c1, Platform::COLORREF c2, int iSteps, int iStep);

// Shades rect through iCount colours in equal segments (reversed: from the
// last colour to the first), clipped to pClip when given; fewer than two
// colours fill it with the first.
void GradientFillStops(Platform::CDC* pDC, const Platform::RECT& rect, const Platform::RECT* pClip,
    const Platform::COLORREF* pColors, int iCount, bool bVertical, bool bReverse);

class CSkinProgressCtrl : public CCustomCtrl
{
public:
    static constexpr const char* kClassName = "ZeqSkinProgressCtrl";
    static constexpr Platform::UINT_PTR kFallTimer = 2;
    static constexpr Platform::UINT kFallIntervalMs = 10;
    static constexpr int kFallTicks = 10;

    CSkinProgressCtrl();

    // False, keeping the old range, when the maximum equals the minimum.
    bool SetRange(double dMinimum, double dMaximum, double dThreshold);
    // Ignored until a range is set.
    void SetPos(double dValue);
    void SetBkColor(Platform::COLORREF colour);
    // 1 left to right, 2 right to left, 3 top to bottom, 4 bottom to top.
    void SetOrientation(int iOrientation);
    void SetColors(const Platform::COLORREF* pColor1, const Platform::COLORREF* pColor2 = nullptr,
        const Platform::COLORREF* pColor3 = nullptr);

    // Pixels from the start edge.
    double GetLevel() const { return m_dLevel; }
    bool IsFalling() const { return m_iTicks < kFallTicks; }

    // The bar as it stands, over the client rectangle.
    void DrawBar(Platform::CDC* pDC, const Platform::RECT& client);

protected:
    void PreSubclassWindow() override;
    void OnPaint();
    void OnTimer(Platform::UINT_PTR uiIdEvent);
    DECLARE_MESSAGE_MAP()

private:
    void RecalcScale(const Platform::RECT& client);
    void Repaint();
    // Repaints when the level moved the bar's end by a pixel or more.
    void RepaintLevel();

    Platform::RECT m_rcClient;
    double m_dMinimum = 0.0;
    double m_dMaximum = 0.0;
    double m_dThreshold = 60.0;
    bool m_bRangeSet = false;
    double m_dLevel = 0.0;
    double m_dScale = 0.0;
    double m_dFallStep = 0.0;
    double m_dFallTarget = 0.0;
    int m_iTicks = kFallTicks;
    // The bar's end in the last paint; none before the first.
    std::optional<int> m_drawnLevel;
    Platform::COLORREF m_bkColor;
    int m_iColors = 3;
    Platform::COLORREF m_colors[3];
    int m_iOrientation = 1;
};

} // namespace Zeq::Ng
