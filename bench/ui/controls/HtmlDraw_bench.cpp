// The HTML text renderer beside QTextDocument: parsing, laying out and
// drawing a rich text of 1,000 and 10,000 characters into a 300-pixel-wide
// picture (bold, italic, coloured runs, links and line breaks), a fresh
// renderer each time; then a repaint of the stored layout. The peer sets
// the same text as HTML and draws its contents into a QImage.
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include "bench/ui/controls/BenchApplication.h"
#include "platform/ui/Dc.h"
#include "platform/ui/UiLoop.h"
#include "ui/controls/HtmlDraw.h"

namespace {

using namespace Zeq::Platform;

constexpr int kWidth = 300;
constexpr int kHeight = 8000;

// About uiLength characters of the markup both renderers read alike.
std::string RichText(size_t uiLength)
{
    static const char* const pieces[] = {"Missed call from <B>Anna Example</B> at 10:42. ",
        "<I>Call back</I> or write a message. ", "<FONT COLOR=\"#C00000\">Low balance</FONT> on the account. ",
        "See <A HREF=\"https://www.example.invalid/help\">the help pages</A> for more. ",
        "The <U>quality</U> of the last call was good.<BR>"};
    std::string sText;
    for (size_t i = 0; sText.size() < uiLength; ++i)
        sText += pieces[i % 5];
    return sText;
}

struct TBitmapDc
{
    TBitmapDc()
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        dc.SelectObject(&bitmap);
    }
    CDC dc;
    CBitmap bitmap;
};

void BM_HtmlDrawParseLayOutDraw(benchmark::State& state)
{
    EnsureApplication();
    const std::string sText = RichText(static_cast<size_t>(state.range(0)));
    TBitmapDc target;
    for (auto _ : state) {
        Zeq::Ng::CHtmlDraw html;
        RECT rect {0, 0, kWidth, kHeight};
        html.DrawHtml(target.dc, sText, &rect, 0);
        benchmark::DoNotOptimize(html.GetParts().size());
    }
}
BENCHMARK(BM_HtmlDrawParseLayOutDraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_HtmlDrawRepaint(benchmark::State& state)
{
    EnsureApplication();
    const std::string sText = RichText(static_cast<size_t>(state.range(0)));
    TBitmapDc target;
    Zeq::Ng::CHtmlDraw html;
    for (auto _ : state) {
        RECT rect {0, 0, kWidth, kHeight};
        html.DrawHtml(target.dc, sText, &rect, 0);
    }
}
BENCHMARK(BM_HtmlDrawRepaint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_QTextDocumentSetHtmlDraw(benchmark::State& state)
{
    EnsureApplication();
    const QString sHtml = QString::fromStdString(RichText(static_cast<size_t>(state.range(0))));
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QFont font("Arial");
    font.setPointSize(8);
    for (auto _ : state) {
        QTextDocument document;
        document.setDefaultFont(font);
        document.setTextWidth(kWidth);
        document.setHtml(sHtml);
        QPainter painter(&image);
        document.drawContents(&painter, QRectF(0, 0, kWidth, kHeight));
    }
}
BENCHMARK(BM_QTextDocumentSetHtmlDraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
