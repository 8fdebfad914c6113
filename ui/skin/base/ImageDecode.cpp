/*
 * Decodes a picture held in memory into tightly packed 32-bit rows, checking its size before and
 * after decoding, and fills the result only on success.
 */
#include "ui/skin/base/ImageDecode.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>

namespace Zeq::Ng {

bool DecodeImage(const void* pBytes, size_t uiSize, TDecodedImage& image)
{
    if (pBytes == nullptr || uiSize == 0 || uiSize > kMaxImageBytes)
        return false;
    // Wraps the caller's bytes without copying; they only need to last for this call.
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(pBytes), static_cast<qsizetype>(uiSize));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The limit below works out from left to right: 8192 / 1024 * 8192 / 1024 is 64, times 4 bytes
    // gives 256 MiB.
    QImageReader reader(&buffer);
    // Checked before decoding where the header tells the size, and by the
    // allocation limit (MiB) where it does not.
    reader.setAllocationLimit(kMaxImageSide / 1024 * kMaxImageSide / 1024 * 4);
    const QSize declared = reader.size();
    if (declared.isValid() && (declared.width() > kMaxImageSide || declared.height() > kMaxImageSide))
        return false;
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull() || decoded.width() > kMaxImageSide
        || decoded.height() > kMaxImageSide)
        return false;
    decoded.convertTo(QImage::Format_ARGB32);
    image.iWidth = decoded.width();
    image.iHeight = decoded.height();
    const size_t uiRow = static_cast<size_t>(image.iWidth) * 4;
    image.bgra.resize(uiRow * static_cast<size_t>(image.iHeight));
    // Copied by scan line, so the result does not depend on QImage's own row stride.
    for (int y = 0; y < image.iHeight; ++y)
        std::memcpy(image.bgra.data() + uiRow * static_cast<size_t>(y), decoded.constScanLine(y), uiRow);
    return true;
}

} // namespace Zeq::Ng
