// The level meter repaints every 10 ms during calls: 1,000 paints of a
// 100 x 10 meter in two colours, full to the maximum (solid to the
// threshold, shaded beyond), through the meter's own drawing on a memory
// DC, beside QPainter filling the same bar with a QLinearGradient.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "ui/skin/SkinProgressCtrl.h"

namespace {

using namespace Zeq::Platform;

// One iteration of a benchmark is a batch of this many paints, so the item count is multiplied by
// it to report the rate of single paints.
constexpr int kPaints = 1000;
constexpr int kWidth = 100;
constexpr int kHeight = 10;

// QApplication keeps referring to argc and argv, so they are static like the application itself,
// which is built on the first call only. The platform variable is set before that because the
// constructor picks the platform plugin; it replaces a value already in the environment.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "ui_skin_controls_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
}

void BM_SkinProgressCtrlPaint(benchmark::State& state)
{
    EnsureApplication();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, kWidth, kHeight);
    dc.SelectObject(&bitmap);
    const RECT client {0, 0, kWidth, kHeight};
    Zeq::Ng::CSkinProgressCtrl meter;
    const COLORREF green = RGB(0, 255, 0), red = RGB(255, 0, 0);
    meter.SetColors(&green, &red);
    meter.SetBkColor(RGB(255, 255, 255));
    meter.SetRange(-70, 0, -20);
    meter.DrawBar(&dc, client);
    // Position 0 is the top of the range -70 to 0, so the timed paints cover both the solid and
    // the shaded part.
    meter.SetPos(0);
    for (auto _ : state) {
        for (int i = 0; i < kPaints; ++i)
            meter.DrawBar(&dc, client);
        benchmark::DoNotOptimize(dc.GetPixel(kWidth - 1, 0));
    }
    state.SetItemsProcessed(state.iterations() * kPaints);
}
BENCHMARK(BM_SkinProgressCtrlPaint)->Unit(benchmark::kMicrosecond);

void BM_QPainterLinearGradientPaint(benchmark::State& state)
{
    EnsureApplication();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    // The meter's threshold of -20 in whole pixels: (-20 + 70) * 100 / 70 = 71, which leaves 29
    // columns for the gradient.
    const int iThreshold = 71;
    for (auto _ : state) {
        for (int i = 0; i < kPaints; ++i) {
            // A painter is begun and ended for each paint, so its set-up is part of the time.
            QPainter painter(&image);
            painter.fillRect(0, 0, iThreshold, kHeight, QColor(0, 255, 0));
            QLinearGradient gradient(iThreshold, 0, kWidth, 0);
            gradient.setColorAt(0, QColor(0, 255, 0));
            gradient.setColorAt(1, QColor(255, 0, 0));
            painter.fillRect(iThreshold, 0, kWidth - iThreshold, kHeight, gradient);
        }
        benchmark::DoNotOptimize(image.pixel(kWidth - 1, 0));
    }
    state.SetItemsProcessed(state.iterations() * kPaints);
}
BENCHMARK(BM_QPainterLinearGradientPaint)->Unit(benchmark::kMicrosecond);

} // namespace
