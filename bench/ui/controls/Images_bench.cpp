// Pictures beside their peers: a grey, half-transparent draw of one
// megapixel through the image object's colour matrix, beside QImage's grey
// conversion and QPainter's opacity; and a window region cut out of a
// bitmap by its key colour at 435 x 560 and 1920 x 1080, beside QRegion
// from a QBitmap mask and pixman's region from the same row runs.
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include "platform/ui/Dc.h"
#include "platform/ui/UiLoop.h"
#include "ui/controls/GdiImage.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace {

using namespace Zeq::Platform;

// Times a grey, half-transparent draw and the cutting of a region by key colour, each against Qt
// and, for the region, pixman too. The benchmarks share no state but the one QApplication made
// here, which each asks for first if it uses Qt or the platform layer's drawing objects.
// ShapedPixels supplies their pictures before the timed loop starts, so building pixels is not
// counted. The three region benchmarks get the same picture at the same two sizes and treat the
// same magenta as outside.
void EnsureApplication()
{
    // QApplication keeps references to argc and argv for as long as it lives, so all three are
    // static like the application itself.
    static int argc = 1;
    static char name[] = "ui_image_bench";
    static char* argv[] = {name, nullptr};
    // Must be set before the QApplication is constructed, since the platform plugin is chosen
    // then; "offscreen" needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
}

// An opaque colourful picture; outside an ellipse the key colour magenta.
std::vector<uint32_t> ShapedPixels(int iWidth, int iHeight)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(iWidth) * static_cast<size_t>(iHeight));
    for (int y = 0; y < iHeight; ++y) {
        for (int x = 0; x < iWidth; ++x) {
            // Scales the offset from the centre so that the ellipse's edge lies at distance 1. At
            // 1000 x 1000 the corner (0, 0) gives 1 + 1 = 2 and becomes magenta, while (0, 500)
            // gives exactly 1 and still belongs to the picture.
            const double dx = (x - iWidth / 2.0) / (iWidth / 2.0);
            const double dy = (y - iHeight / 2.0) / (iHeight / 2.0);
            // Blue is fixed at 0x40 inside the ellipse, so no picture pixel can equal the key
            // colour, whose blue is 0xFF. For x = 10, y = 10 the value is 0xFF461E40.
            pixels[static_cast<size_t>(y * iWidth + x)] = dx * dx + dy * dy > 1.0
                ? 0xFFFF00FFu
                : 0xFF000000u | static_cast<uint32_t>((x * 7) & 0xFF) << 16 | static_cast<uint32_t>((y * 3) & 0xFF) << 8
                    | 0x40u;
        }
    }
    return pixels;
}

constexpr int kSide = 1000;

void BM_GdiImageGreyHalfTransparent(benchmark::State& state)
{
    EnsureApplication();
    const std::vector<uint32_t> pixels = ShapedPixels(kSide, kSide);
    const HBITMAP hSource = CreateBitmapFromBgra(kSide, kSide, pixels.data());
    Zeq::Ng::CGdiImage image(hSource);
    DeleteObject(hSource);
    image.SetGrayscale(true);
    // The counterpart of setOpacity(0.5) in the Qt benchmark.
    image.SetTransparency(50);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap target;
    target.CreateBitmap(kSide, kSide, 1, 32, nullptr);
    dc.SelectObject(&target);
    for (auto _ : state) {
        image.Draw(&dc);
        benchmark::DoNotOptimize(dc.GetPixel(kSide / 2, kSide / 2));
    }
}
BENCHMARK(BM_GdiImageGreyHalfTransparent)->Unit(benchmark::kMillisecond);

void BM_QtGreyAndOpacity(benchmark::State& state)
{
    EnsureApplication();
    std::vector<uint32_t> pixels = ShapedPixels(kSide, kSide);
    // This QImage constructor wraps the vector's memory without copying it, so pixels has to
    // outlive source.
    const QImage source(reinterpret_cast<const uchar*>(pixels.data()), kSide, kSide, QImage::Format_ARGB32);
    QImage target(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    for (auto _ : state) {
        // Converted anew in each round, so the grey step is timed along with the blend. The grey
        // format has no alpha, which loses nothing here as each source pixel is opaque.
        const QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
        QPainter painter(&target);
        painter.setOpacity(0.5);
        painter.drawImage(0, 0, grey);
        painter.end();
        benchmark::DoNotOptimize(target.pixel(kSide / 2, kSide / 2));
    }
}
BENCHMARK(BM_QtGreyAndOpacity)->Unit(benchmark::kMillisecond);

void BM_CreateRegionFromBitmap(benchmark::State& state)
{
    EnsureApplication();
    const int iWidth = static_cast<int>(state.range(0));
    const int iHeight = static_cast<int>(state.range(1));
    const std::vector<uint32_t> pixels = ShapedPixels(iWidth, iHeight);
    CBitmap bitmap;
    bitmap.CreateBitmap(iWidth, iHeight, 1, 32, pixels.data());
    for (auto _ : state) {
        const HRGN hRegion = Zeq::Ng::CreateRegionFromBitmap(bitmap.m_hObject, RGB(255, 0, 255), 0);
        benchmark::DoNotOptimize(hRegion);
        // Each round makes a new region, so it is deleted within the round; its release is part of
        // the measured time.
        DeleteObject(hRegion);
    }
}
BENCHMARK(BM_CreateRegionFromBitmap)->Args({435, 560})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_QRegionFromBitmap(benchmark::State& state)
{
    EnsureApplication();
    const int iWidth = static_cast<int>(state.range(0));
    const int iHeight = static_cast<int>(state.range(1));
    std::vector<uint32_t> pixels = ShapedPixels(iWidth, iHeight);
    const QImage image(reinterpret_cast<const uchar*>(pixels.data()), iWidth, iHeight, QImage::Format_ARGB32);
    for (auto _ : state) {
        // The comparison includes alpha, hence the full 0xFFFF00FF. Masking that colour out leaves
        // the picture's pixels set, and those become the region.
        const QImage mask = image.createMaskFromColor(0xFFFF00FFu, Qt::MaskOutColor);
        const QRegion region(QBitmap::fromImage(mask));
        benchmark::DoNotOptimize(region.rectCount());
    }
}
BENCHMARK(BM_QRegionFromBitmap)->Args({435, 560})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_PixmanRegionFromRuns(benchmark::State& state)
{
    const int iWidth = static_cast<int>(state.range(0));
    const int iHeight = static_cast<int>(state.range(1));
    const std::vector<uint32_t> pixels = ShapedPixels(iWidth, iHeight);
    std::vector<pixman_box32_t> boxes;
    for (auto _ : state) {
        // Keeps the capacity, so later rounds need not grow the vector again.
        boxes.clear();
        for (int y = 0; y < iHeight; ++y) {
            const uint32_t* pRow = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(iWidth);
            for (int x = 0; x < iWidth;) {
                // Splits the row into runs of picture pixels. With K for key and P for picture,
                // the row K K P P K skips to x = 2, runs to x = 4 and gives the box {2, y, 4, y +
                // 1}, right and bottom edges excluded.
                while (x < iWidth && pRow[x] == 0xFFFF00FFu)
                    ++x;
                const int x0 = x;
                while (x < iWidth && pRow[x] != 0xFFFF00FFu)
                    ++x;
                // A row that ends in key pixels leaves x0 == x == iWidth, which must not become an
                // empty box.
                if (x > x0)
                    boxes.push_back({x0, y, x, y + 1});
            }
        }
        pixman_region32_t region;
        pixman_region32_init_rects(&region, boxes.data(), static_cast<int>(boxes.size()));
        benchmark::DoNotOptimize(pixman_region32_n_rects(&region));
        pixman_region32_fini(&region);
    }
}
BENCHMARK(BM_PixmanRegionFromRuns)->Args({435, 560})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

} // namespace
