#pragma once
// Pictures in the formats skins carry (BMP, PNG, JPEG, GIF, TIFF, ICO),
// decoded into 32-bit BGRA rows, top row first. Input comes from outside:
// more than kMaxImageBytes of input or a picture larger than
// kMaxImageSide on a side gives false. Any thread; needs no application
// object.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zeq::Ng {

inline constexpr size_t kMaxImageBytes = 64 * 1024 * 1024;
inline constexpr int kMaxImageSide = 8192;

struct TDecodedImage
{
    int iWidth = 0;
    int iHeight = 0;
    std::vector<uint8_t> bgra;
};

bool DecodeImage(const void* pBytes, size_t uiSize, TDecodedImage& image);

} // namespace Zeq::Ng
