/*
 * Compares an image pixel by pixel with a stored PNG, or writes that PNG when the environment asks
 * for it. Both images are brought to ARGB32 first, so a difference in storage format alone does
 * not count. A failed comparison saves the actual image in the temporary directory and names its
 * path in the message.
 */
#include "platform/ui/testing/Golden.h"

#include <cstdlib>
#include <cstring>

#include <QDir>
#include <QImage>

namespace Zeq::Platform {

::testing::AssertionResult MatchesGolden(const QImage& image, const std::string& sName, TGoldenTolerance tolerance)
{
    const QString sPath = QStringLiteral(ZD_GOLDEN_DIR "/") + QString::fromStdString(sName) + ".png";
    const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
    const char* pszUpdate = std::getenv("ZD_UPDATE_GOLDEN");
    // Just the value "1" switches to writing; "0" or an empty value still compares.
    if (pszUpdate != nullptr && std::strcmp(pszUpdate, "1") == 0) {
        QDir().mkpath(QStringLiteral(ZD_GOLDEN_DIR));
        if (!actual.save(sPath, "PNG"))
            return ::testing::AssertionFailure() << "cannot write " << sPath.toStdString();
        return ::testing::AssertionSuccess() << "rewrote " << sPath.toStdString();
    }
    QImage golden;
    if (!golden.load(sPath, "PNG"))
        return ::testing::AssertionFailure()
            << "no golden image " << sPath.toStdString() << " (ZD_UPDATE_GOLDEN=1 writes it)";
    golden = golden.convertToFormat(QImage::Format_ARGB32);
    // Checked before the loop, which uses the actual image's bounds to read both images.
    if (golden.size() != actual.size())
        return ::testing::AssertionFailure() << sName << ": size " << actual.width() << "x" << actual.height()
                                             << ", golden " << golden.width() << "x" << golden.height();
    int iDiffering = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb g = golden.pixel(x, y);
            // The largest channel difference decides, so a pixel counts once however many channels
            // are off. With the default tolerance of 8, a red of 100 against 108 passes and 100
            // against 109 counts.
            const int iWorst = std::max({std::abs(qRed(a) - qRed(g)), std::abs(qGreen(a) - qGreen(g)),
                std::abs(qBlue(a) - qBlue(g)), std::abs(qAlpha(a) - qAlpha(g))});
            if (iWorst > tolerance.iChannel) {
                // Remembers the first differing pixel in row order for the message.
                if (iDiffering++ == 0)
                    first = QPoint(x, y);
            }
        }
    }
    // The bound is inclusive: with iPixels at 0, one differing pixel fails.
    if (iDiffering > tolerance.iPixels) {
        // Beside the golden, for a person to compare.
        const QString sActualPath = QDir::tempPath() + "/" + QString::fromStdString(sName) + ".actual.png";
        actual.save(sActualPath, "PNG");
        return ::testing::AssertionFailure() << sName << ": " << iDiffering << " pixels differ (first at "
                                             << first.x() << "," << first.y() << "), allowed "
                                             << tolerance.iPixels << "; this run's image: "
                                             << sActualPath.toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace Zeq::Platform
