// The main window repaints its skin images on every step of a resize: 20
// images of a layout (bands, corners and anchored pictures with magenta
// transparent) placed and drawn by DrawSkinImages on a memory DC while the
// window grows in 100 steps, beside QPainter::drawImage of the same
// pictures, decoded once into cached QImages, into the same rectangles.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "client/kernel/CommandLine.h"
#include "platform/TestFolder.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinImageV2.h"

namespace {

using namespace Zeq::Platform;

// Times redrawing of the skin images under a growing window, once through the skin's own drawing
// and once through QPainter. Both benchmarks build their own TScene, which writes pictures and a
// layout to a temporary folder, loads them and fills an image list tied to a window. The timed
// loop then only resizes that window and draws the list, so all file work and decoding of the
// pictures kept in memory stays outside the timing. The window's current size is the one input
// that changes between steps.
constexpr int kImages = 20;
constexpr int kSteps = 100;
constexpr int kWidth = 435;
constexpr int kHeight = 560;

// The function-local statics let both benchmarks call this while only one QApplication is built.
// The platform variable must be set before that construction, and argc and argv are static because
// QApplication keeps using them for its whole life.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "ui_skin_images_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
}

// A 64 x 48 picture whose top-left quarter is magenta.
QImage Picture(int iShade)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(iShade, 255 - iShade, 128));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixelColor(x, y, QColor(255, 0, 255));
    return image;
}

// The layout's elements, each anchored its own way.
std::string Element(int i)
{
    static const char* const kPlaces[] = {
        R"(left="0" top="0" right="435" anchor="left,top,right")",
        R"(right="R-30" top="B-250" anchor="right,bottom,width,height")",
        R"(left="10" top="B-60" anchor="left,bottom,width,height")",
        R"(left="centerx-32" top="CY-24")",
        R"(left="L+5" top="T+70" right="R-5" bottom="B-5" anchor="left,top,right,bottom")",
    };
    // Element 7, for example, shows p7.bmp at the third place, since 7 % 5 is 2.
    return "<image id=\"i" + std::to_string(i) + "\" bitmap=\"p" + std::to_string(i) + ".bmp\" "
        + kPlaces[i % 5] + "/>";
}

struct TScene
{
    TScene()
    {
        EnsureApplication();
        std::string sLayout = "<skin version=\"2\"><view id=\"MainView\">";
        for (int i = 0; i < kImages; ++i) {
            // The largest shade is 19 * 12 = 228, so both it and 255 minus it stay valid colour
            // values. Blue is fixed at 128, so the fill can't turn into magenta.
            pictures.push_back(Picture(i * 12));
            pictures.back().save(QString::fromStdString(folder / ("p" + std::to_string(i) + ".bmp")), "BMP");
            sLayout += Element(i);
        }
        sLayout += "</view></skin>";
        // The temporary stream closes at the end of this statement, so the layout is on disk
        // before anything is loaded.
        std::ofstream(folder / "skin.xml") << sLayout;
        Zeq::Ng::SetCommandLine({});
        document.Load();
        document.LoadXml(sLayout, folder.Path());
        window.CreateEx(0, "ZdBenchWindow", "", 0, RECT {0, 0, kWidth, kHeight}, nullptr, 0);
        Zeq::Ng::LoadSkinImages(list, &document, &window, "skin/view", "MainView");
    }
    ~TScene() { window.DestroyWindow(); }

    // Members are destroyed in reverse order: the list goes before the window and document it was
    // loaded with, and the folder goes last.
    CTestFolder folder;
    Zeq::Ng::SkinDocument document;
    CWnd window;
    Zeq::Ng::CSkinImageList list;
    std::vector<QImage> pictures;
};

void BM_DrawSkinImagesDuringResize(benchmark::State& state)
{
    TScene scene;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap surface;
    // The last step makes the window 633 x 659, so this 635 x 660 surface holds every step.
    surface.CreateBitmap(kWidth + 2 * kSteps, kHeight + kSteps, 1, 32, nullptr);
    dc.SelectObject(&surface);
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) {
            scene.window.SetWindowPos(nullptr, 0, 0, kWidth + 2 * i, kHeight + i, SWP_NOMOVE | SWP_NOZORDER);
            Zeq::Ng::DrawSkinImages(scene.list, &dc, &scene.window);
        }
        benchmark::DoNotOptimize(dc.GetPixel(1, 1));
    }
    state.SetItemsProcessed(state.iterations() * kSteps * static_cast<int64_t>(scene.list.size()));
}
BENCHMARK(BM_DrawSkinImagesDuringResize)->Unit(benchmark::kMillisecond);

void BM_QPainterDrawImageDuringResize(benchmark::State& state)
{
    TScene scene;
    QImage surface(kWidth + 2 * kSteps, kHeight + kSteps, QImage::Format_ARGB32_Premultiplied);
    // The same rectangles, with the magenta made transparent once.
    std::vector<QImage> keyed;
    for (const QImage& picture : scene.pictures) {
        // The conversion gives each pixel full alpha, so the comparison with opaque magenta below
        // matches the marked quarter exactly.
        QImage image = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(255, 0, 255))
                    image.setPixelColor(x, y, Qt::transparent);
        keyed.push_back(image);
    }
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) {
            scene.window.SetWindowPos(nullptr, 0, 0, kWidth + 2 * i, kHeight + i, SWP_NOMOVE | SWP_NOZORDER);
            // The painter ends with each step, because a QImage accepts only one active painter at
            // a time.
            QPainter painter(&surface);
            for (size_t j = 0; j < scene.list.size(); ++j) {
                const RECT place = scene.list[j]->GetPlacement(&scene.window);
                // Pairing by index needs the list to keep the layout's order and to have no more
                // entries than there are pictures.
                painter.drawImage(QRect(place.left, place.top, place.Width(), place.Height()), keyed[j]);
            }
        }
        benchmark::DoNotOptimize(surface.pixel(1, 1));
    }
    state.SetItemsProcessed(state.iterations() * kSteps * static_cast<int64_t>(scene.list.size()));
}
BENCHMARK(BM_QPainterDrawImageDuringResize)->Unit(benchmark::kMillisecond);

} // namespace
