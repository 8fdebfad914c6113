// The drawing layer beside QPainter doing the same work directly:
// DrawText of 2,000 words with word breaking (our own line breaking, one
// drawText per line) beside QPainter::drawText with Qt::TextWordWrap; and a
// StretchBlt of a 960 x 540 bitmap onto 1920 x 1080 beside
// QPainter::drawImage into the same rectangle.
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "platform/ui/Dc.h"
#include "platform/ui/UiLoop.h"

namespace {

using namespace Zeq::Platform;

// Text drawing in Qt needs an application object, so each benchmark calls this before it creates a
// DC or painter. The statics make repeated calls harmless.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "ui_drawing_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    static const bool bLook = (ApplyFixedLook(), true);
    (void)bLook;
}

const std::string& TwoThousandWords()
{
    // Built once and shared, so both text benchmarks break the same text. Each word is followed by
    // a space, also the last, and the 12 words repeat: word 12 is "voice" again.
    static const std::string sText = [] {
        static const char* const words[] = {"voice", "call", "contact", "status", "the", "a", "balance",
            "message", "network", "quality", "microphone", "speaker"};
        std::string sWords;
        for (int i = 0; i < 2000; ++i) {
            sWords += words[i % 12];
            sWords += ' ';
        }
        return sWords;
    }();
    return sText;
}

// A memory DC over a bitmap of its own.
struct TBitmapDc
{
    TBitmapDc(int iWidth, int iHeight)
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(iWidth, iHeight, 1, 32, nullptr);
        // Ties the two members together: what is drawn on dc lands in bitmap from here on.
        dc.SelectObject(&bitmap);
    }
    CDC dc;
    CBitmap bitmap;
};

void BM_DrawTextWordBreak(benchmark::State& state)
{
    EnsureApplication();
    TBitmapDc target(800, 4000);
    target.dc.SetBkMode(TRANSPARENT);
    for (auto _ : state) {
        // Made anew each time, because DrawText receives its address and could change it. Every
        // iteration thus starts with the full 800 x 4000 area.
        RECT rect {0, 0, 800, 4000};
        benchmark::DoNotOptimize(target.dc.DrawText(TwoThousandWords(), &rect, DT_WORDBREAK | DT_NOPREFIX));
    }
}
BENCHMARK(BM_DrawTextWordBreak)->Unit(benchmark::kMillisecond);

void BM_QPainterDrawTextWordWrap(benchmark::State& state)
{
    EnsureApplication();
    QImage image(800, 4000, QImage::Format_ARGB32_Premultiplied);
    // Declared after the image so that it is destroyed first. A QPainter must end before the
    // device it paints on goes away.
    QPainter painter(&image);
    painter.setFont(QApplication::font());
    // Converted before the loop, so the change from UTF-8 to QString is not part of the time
    // measured on this side.
    const QString sText = QString::fromStdString(TwoThousandWords());
    for (auto _ : state)
        painter.drawText(QRect(0, 0, 800, 4000), Qt::TextWordWrap, sText);
}
BENCHMARK(BM_QPainterDrawTextWordWrap)->Unit(benchmark::kMillisecond);

void BM_StretchBlt1920x1080(benchmark::State& state)
{
    EnsureApplication();
    TBitmapDc source(960, 540);
    // Colours the left half of the 960-pixel-wide source.
    source.dc.FillSolidRect({0, 0, 480, 540}, RGB(200, 30, 30));
    TBitmapDc target(1920, 1080);
    // COLORONCOLOR stretches without blending neighbouring pixels. From 960 x 540 to 1920 x 1080
    // the factor is 2 each way, so one source pixel covers a 2 x 2 block. QPainter without its
    // smooth-transform hint, as used below, does not blend either.
    target.dc.SetStretchBltMode(COLORONCOLOR);
    for (auto _ : state)
        benchmark::DoNotOptimize(target.dc.StretchBlt(0, 0, 1920, 1080, &source.dc, 0, 0, 960, 540, SRCCOPY));
}
BENCHMARK(BM_StretchBlt1920x1080)->Unit(benchmark::kMillisecond);

void BM_QPainterDrawImage1920x1080(benchmark::State& state)
{
    EnsureApplication();
    QImage source(960, 540, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size alone starts with uninitialised pixels, so it is filled before it
    // is drawn from.
    source.fill(Qt::white);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (auto _ : state)
        painter.drawImage(QRect(0, 0, 1920, 1080), source, QRect(0, 0, 960, 540));
}
BENCHMARK(BM_QPainterDrawImage1920x1080)->Unit(benchmark::kMillisecond);

} // namespace
