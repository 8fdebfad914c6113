// Importing a 4000 x 3000 JPEG as a 96 x 96 display picture: the chooser's
// path (decoded at the size the square needs, centred square cut, PNG
// written) beside a plain QImageReader::setScaledSize decode and crop.
#include <algorithm>
#include <string>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "bench/ui/controls/BenchApplication.h"
#include "platform/TestFolder.h"
#include "ui/contacts/DisplayPictureDlg.h"

namespace {

using Zeq::Ng::CDisplayPictureDlg;

// Both benchmarks turn one large JPEG, generated on first use in a temporary test folder, into a
// small square PNG. The first calls the dialog's own import function, and the second does the same
// work with QImageReader directly. Decoding, cropping and writing are all timed, while making the
// source picture is not.
constexpr int kSide = CDisplayPictureDlg::kPictureSide;

// The benchmark's own data folder, which the imports write into.
const Zeq::Platform::CTestFolder& Folder()
{
    static const Zeq::Platform::CTestFolder folder;
    return folder;
}

const std::string& SourceJpeg()
{
    // Runs once, at the first call. The folder is put in place of the XDG folders here, before an
    // import can run, as both benchmarks fetch the source first.
    static const std::string sJpeg = [] {
        EnsureApplication();
        Folder().UseForXdgFolders();
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&image);
        // Forty bars of 100 pixels fill the width of 4000, and the last hue, 39 * 9 = 351, stays
        // below the limit of 360.
        for (int i = 0; i < 40; ++i)
            painter.fillRect(i * 100, 0, 100, 3000, QColor::fromHsv(i * 9, 200, 220));
        // The painter must let go of the image before it is saved.
        painter.end();
        const std::string sPath = Folder().Path() + "/large.jpg";
        image.save(QString::fromStdString(sPath), "JPEG", 90);
        return sPath;
    }();
    return sJpeg;
}

void BM_ImportPicture(benchmark::State& state)
{
    const std::string& sJpeg = SourceJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(CDisplayPictureDlg::ImportPicture(sJpeg, "bench"));
}
BENCHMARK(BM_ImportPicture)->Unit(benchmark::kMillisecond);

void BM_ScaledDecodeThenCrop(benchmark::State& state)
{
    const std::string& sJpeg = SourceJpeg();
    const std::string sOut = Folder().Path() + "/scaled.png";
    for (auto _ : state) {
        QImageReader reader(QString::fromStdString(sJpeg));
        const QSize full = reader.size();
        const int iShort = std::min(full.width(), full.height());
        // Scales the shorter side to kSide. With a side of 96, 4000 x 3000 becomes 128 x 96, and
        // the crop below starts at x = (128 - 96) / 2 = 16 and y = 0.
        reader.setScaledSize(QSize(full.width() * kSide / iShort, full.height() * kSide / iShort));
        QImage scaled = reader.read();
        const QImage square = scaled
                                  .copy((scaled.width() - kSide) / 2, (scaled.height() - kSide) / 2, kSide, kSide)
                                  .convertToFormat(QImage::Format_ARGB32);
        benchmark::DoNotOptimize(square.save(QString::fromStdString(sOut), "PNG"));
    }
}
BENCHMARK(BM_ScaledDecodeThenCrop)->Unit(benchmark::kMillisecond);

} // namespace
