#include "platform/ui/ImageCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Zeq::Platform {
namespace {

std::vector<uint8_t> Rows(const QImage& decoded)
{
    const QImage straight = decoded.convertToFormat(QImage::Format_ARGB32);
    const size_t uiRow = static_cast<size_t>(straight.width()) * 4;
    std::vector<uint8_t> bgra(uiRow * static_cast<size_t>(straight.height()));
    for (int y = 0; y < straight.height(); ++y)
        std::memcpy(bgra.data() + uiRow * static_cast<size_t>(y), straight.constScanLine(y), uiRow);
    return bgra;
}

bool Oversize(const QSize& size)
{
    return size.width() > kMaxImageSide || size.height() > kMaxImageSide;
}

// The format by its first bytes, for the formats the program's pictures
// come in; empty for another. Told the format, Qt loads no image plug-in
// (PNG and BMP are its own) or only that format's; left to guess, it loads
// every plug-in (and libtiff, libwebp, ...) to ask each in turn.
const char* FormatOf(const uint8_t* pBytes, size_t uiSize)
{
    const auto starts = [&](std::string_view magic) {
        return uiSize >= magic.size() && std::memcmp(pBytes, magic.data(), magic.size()) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n"))
        return "png";
    if (starts("BM"))
        return "bmp";
    if (starts("GIF87a") || starts("GIF89a"))
        return "gif";
    if (starts("\xff\xd8\xff"))
        return "jpeg";
    return "";
}

// Reads every frame the reader gives (one for a still picture).
bool Decode(const void* pBytes, size_t uiSize, bool bAllFrames, TDecodedFrames& out, int iMinSide = 0)
{
    out = {};
    if (pBytes == nullptr || uiSize == 0 || uiSize > kMaxImageBytes)
        return false;
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(pBytes), static_cast<qsizetype>(uiSize));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader;
    if (const char* pszFormat = FormatOf(static_cast<const uint8_t*>(pBytes), uiSize); *pszFormat != 0) {
        // Told the format alone, Qt still asks every plug-in.
        reader.setAutoDetectImageFormat(false);
        reader.setFormat(pszFormat);
    }
    reader.setDevice(&buffer);
    // Checked before decoding where the header tells the size, and by the
    // allocation limit (MiB) where it does not.
    reader.setAllocationLimit(kMaxImageSide / 1024 * kMaxImageSide / 1024 * 4);
    const QSize declared = reader.size();
    if (declared.isValid() && Oversize(declared))
        return false;
    const bool bAnimated = bAllFrames && reader.supportsAnimation() && reader.imageCount() > 1;
    const int iShort = std::min(declared.width(), declared.height());
    if (!bAnimated && iMinSide > 0 && declared.isValid() && iShort > iMinSide) {
        reader.setScaledSize(QSize(std::max(1, static_cast<int>(int64_t(declared.width()) * iMinSide / iShort)),
            std::max(1, static_cast<int>(int64_t(declared.height()) * iMinSide / iShort))));
    }
    // Animations are capped in frames, so a hostile GIF cannot multiply the
    // memory one picture may take.
    const size_t uiMaxPixels = static_cast<size_t>(kMaxImageSide) * kMaxImageSide;
    size_t uiPixels = 0;
    do {
        QImage decoded;
        if (!reader.read(&decoded) || decoded.isNull() || Oversize(decoded.size()))
            break;
        if (!out.frames.empty() && decoded.size() != QSize(out.iWidth, out.iHeight))
            break;
        uiPixels += static_cast<size_t>(decoded.width()) * static_cast<size_t>(decoded.height());
        if (uiPixels > uiMaxPixels)
            break;
        out.iWidth = decoded.width();
        out.iHeight = decoded.height();
        if (bAnimated)
            out.delaysCs.push_back(static_cast<uint32_t>(std::max(0, reader.nextImageDelay()) / 10));
        out.frames.push_back(Rows(decoded));
    } while (bAnimated && reader.canRead());
    if (out.frames.size() < 2)
        out.delaysCs.clear();
    return !out.frames.empty();
}

} // namespace

bool DecodeImage(const void* pBytes, size_t uiSize, TDecodedImage& image)
{
    TDecodedFrames frames;
    if (!Decode(pBytes, uiSize, false, frames))
        return false;
    image.iWidth = frames.iWidth;
    image.iHeight = frames.iHeight;
    image.bgra = std::move(frames.frames.front());
    return true;
}

bool DecodeImageFrames(const void* pBytes, size_t uiSize, TDecodedFrames& frames)
{
    return Decode(pBytes, uiSize, true, frames);
}

bool DecodeImageAtLeast(const void* pBytes, size_t uiSize, int iMinSide, TDecodedImage& image)
{
    TDecodedFrames frames;
    if (!Decode(pBytes, uiSize, false, frames, iMinSide))
        return false;
    image.iWidth = frames.iWidth;
    image.iHeight = frames.iHeight;
    image.bgra = std::move(frames.frames.front());
    return true;
}

bool EncodeImageFile(const std::string& sPath, std::string_view sMimeType, const TDecodedImage& image)
{
    static constexpr std::pair<std::string_view, const char*> kFormats[] = {
        {"image/bmp", "bmp"}, {"image/jpeg", "jpeg"}, {"image/png", "png"}, {"image/tiff", "tiff"}};
    const char* pszFormat = nullptr;
    for (const auto& [sMime, pszName] : kFormats) {
        if (sMime == sMimeType)
            pszFormat = pszName;
    }
    const size_t uiBytes = static_cast<size_t>(image.iWidth) * static_cast<size_t>(image.iHeight) * 4;
    if (pszFormat == nullptr || image.iWidth <= 0 || image.iHeight <= 0 || image.bgra.size() < uiBytes)
        return false;
    const QImage picture(image.bgra.data(), image.iWidth, image.iHeight, image.iWidth * 4, QImage::Format_ARGB32);
    QImageWriter writer(QString::fromStdString(sPath), pszFormat);
    return writer.write(picture);
}

} // namespace Zeq::Platform
