// Painting the active-calls list with 1, 10 and 64 rows into an image beside
// a QListView whose styled delegate paints rows of the same height; the
// dashboard's echo-filter graph of 8,192 points beside QPainter::drawPolyline
// of the same points.
#include <cmath>
#include <string>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPolygonF>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include "bench/ui/controls/BenchApplication.h"
#include "platform/ui/WindowRecord.h"
#include "resources/ClientResources.h"
#include "ui/controls/GraphCtrl.h"
#include "ui/panes/ActiveCallListCtrl.h"

namespace {

using namespace Zeq::Platform;
using Zeq::Ng::CActiveCallListCtrl;
using Zeq::Ng::ECallRowText;

// Both sides of each comparison draw into images of these sizes, so their times stand for the same
// number of pixels. A list of 64 rows makes an image 420 wide and 64 * 88 = 5632 high.
constexpr int kWidth = 420;
constexpr int kRowHeight = 88;
constexpr int kFilterValues = 8192;
constexpr int kGraphWidth = 560;
constexpr int kGraphHeight = 180;

void EnsureReady()
{
    EnsureApplication();
    // The benchmark library may enter a benchmark function several times while it settles the
    // number of passes. The static's initialiser runs the install once for the process, and the
    // comma expression only gives it a value to keep.
    static const bool bResources = (Zeq::Resources::InstallClientResources(), true);
    (void)bResources;
}

void ActiveCallListPaint(benchmark::State& state)
{
    EnsureReady();
    const int iRows = static_cast<int>(state.range(0));
    // The window is exactly as tall as its rows, 880 for 10 of them, so no row falls outside the
    // painted area.
    const int iHeight = iRows * kRowHeight;
    // Declared before the list, so the parent object is destroyed after its child.
    CWnd pane;
    pane.CreateEx(0, "ZdBenchPane", "", 0, RECT {0, 0, kWidth, iHeight}, nullptr, 0);
    CActiveCallListCtrl list;
    list.Create(CActiveCallListCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, RECT {0, 0, kWidth, iHeight}, &pane, 1477);
    for (int i = 0; i < iRows; ++i) {
        const int iRow = list.AddItem(i);
        list.SetItemText(iRow, ECallRowText::Name, "Caller " + std::to_string(i) + " (+3120555" + std::to_string(i) + ")");
        list.SetItemText(iRow, ECallRowText::StatusLine1, "Connected");
        list.SetItemText(iRow, ECallRowText::RateLine1, "0.02 EUR/min");
        list.SetItemText(iRow, ECallRowText::StartTime, "15-12 17:20");
        list.SetItemText(iRow, ECallRowText::Duration, "00:01:05");
        // Rows 1, 4, 7 and so on are on hold: three of 10 rows, and none when there is a single
        // row.
        list.SetItemOnHold(iRow, i % 3 == 1);
    }
    // The widget behind the window handle is rendered directly, so a pass needs no message loop.
    // The lookup is used unchecked and relies on Create having succeeded.
    QWidget* pWidget = CWindowRecord::Find(list.m_hWnd)->m_pWidget;
    QImage image(kWidth, iHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        pWidget->render(&image);
}
BENCHMARK(ActiveCallListPaint)->Arg(1)->Arg(10)->Arg(64)->Unit(benchmark::kMicrosecond);

// Rows as tall as the list's.
class CTallDelegate : public QStyledItemDelegate
{
public:
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the height is replaced. The width stays the one the base class works out from the
        // text.
        return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
    }
};

void ListViewPaint(benchmark::State& state)
{
    EnsureReady();
    const int iRows = static_cast<int>(state.range(0));
    QStringList names;
    // One arg call fills both %1 places, so row 7 reads "Caller 7 (+31205557)" on its first line.
    for (int i = 0; i < iRows; ++i)
        names << QString("Caller %1 (+3120555%1)\nConnected\n0.02 EUR/min").arg(i);
    QStringListModel model(names);
    QListView view;
    CTallDelegate delegate;
    // The view takes ownership of neither the delegate nor the model, so both must live as long as
    // it paints.
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(kWidth, iRows * kRowHeight);
    QImage image(kWidth, iRows * kRowHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        view.render(&image);
}
BENCHMARK(ListViewPaint)->Arg(1)->Arg(10)->Arg(64)->Unit(benchmark::kMicrosecond);

double FilterValue(int i)
{
    // A cosine that dies away: 8000 at i = 0, with its swing down to about 2943 (8000 / e) at i =
    // 900. It stays within the graph's range of -10000 to 10000.
    return 8000 * std::exp(-i / 900.0) * std::cos(i / 30.0);
}

void EchoFilterGraphPaint(benchmark::State& state)
{
    EnsureReady();
    CWnd pane;
    pane.CreateEx(0, "ZdBenchPane", "", 0, RECT {0, 0, kGraphWidth, kGraphHeight}, nullptr, 0);
    Zeq::Ng::CGraphCtrl graph;
    graph.Create(Zeq::Ng::CGraphCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, RECT {0, 0, kGraphWidth, kGraphHeight},
        &pane, 1281);
    graph.SetXRange(0, kFilterValues);
    graph.SetYRange(-10000, 10000);
    graph.SetXGridStep(100);
    graph.SetYGridStep(1000);
    graph.SetPointRadius(0);
    graph.SetConnectPoints(true);
    for (int i = 0; i < kFilterValues; ++i)
        graph.AddPoint(i, FilterValue(i), false);
    QWidget* pWidget = CWindowRecord::Find(graph.m_hWnd)->m_pWidget;
    QImage image(kGraphWidth, kGraphHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        pWidget->render(&image);
}
BENCHMARK(EchoFilterGraphPaint)->Unit(benchmark::kMicrosecond);

void DrawPolylinePaint(benchmark::State& state)
{
    QPolygonF points;
    // The same scaling as the graph's ranges, done by hand: 8192 values across 560 pixels, and a
    // span of 20000 over 180 pixels with zero in the middle. The value 8000 lands at y = 90 - 72 =
    // 18.
    for (int i = 0; i < kFilterValues; ++i)
        points << QPointF(double(i) * kGraphWidth / kFilterValues, kGraphHeight / 2.0 - FilterValue(i) * kGraphHeight / 20000);
    QImage image(kGraphWidth, kGraphHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The background is cleared within the time, as each pass must paint over the last one's
        // curve.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QColor(180, 0, 0));
        painter.drawPolyline(points);
    }
}
BENCHMARK(DrawPolylinePaint)->Unit(benchmark::kMicrosecond);

} // namespace
