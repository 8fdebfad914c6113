#pragma once
// A plot of points on x/y axes with tick marks ("ZEQGraphCtrl"), the points
// optionally joined by lines, inside a raised edge; disabled, a plain shadow
// face. GUI thread.
#include <string_view>
#include <vector>

#include "platform/ui/Dc.h"
#include "ui/controls/ControlBase.h"

namespace Zeq::Ng {

class CGraphCtrl : public CCustomCtrl
{
public:
    static constexpr std::string_view kClassName = "ZEQGraphCtrl";
    static constexpr Platform::COLORREF kPointColor = Platform::RGB(180, 0, 0);

    struct TPoint
    {
        double x = 0.0;
        double y = 0.0;
    };

    CGraphCtrl();

    void SetXRange(double dMinimum, double dMaximum);
    void SetYRange(double dMinimum, double dMaximum);
    void SetXGridStep(double dStep);
    void SetYGridStep(double dStep);
    // 0 or less draws no marks.
    void SetPointRadius(int iRadius);
    void SetConnectPoints(bool bConnect);
    void AddPoint(double x, double y, bool bRepaint);
    void ClearPoints();
    const std::vector<TPoint>& GetPoints() const { return m_points; }

    // The face inside the edge of the client rectangle; what the paint
    // draws. A range without extent or a step that is not positive leaves
    // the axes alone on the face.
    void Draw(Platform::CDC& dc, const Platform::RECT& client, bool bEnabled);
    const Platform::RECT& GetPlotRect() const { return m_plot; }
    double GetXScale() const { return m_dXScale; }
    double GetYScale() const { return m_dYScale; }

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    int32_t X(double x) const;
    int32_t Y(double y) const;
    void DrawTicks(Platform::CDC& dc);
    void Repaint();

    double m_dXMin = -10.0;
    double m_dXMax = 10.0;
    double m_dYMin = -10.0;
    double m_dYMax = 10.0;
    double m_dXStep = 1.0;
    double m_dYStep = 1.0;
    bool m_bConnect = false;
    int m_iRadius = 3;
    Platform::RECT m_plot {};
    double m_dXScale = 0.0;
    double m_dYScale = 0.0;
    std::vector<TPoint> m_points;
};

} // namespace Zeq::Ng
