#pragma once
// Pictures in the formats skins and users bring (BMP, PNG, JPEG, GIF, TIFF,
// ICO), decoded into 32-bit BGRA rows (straight alpha), top row first, and
// written back as BMP, JPEG, PNG or TIFF. Input comes from outside: more
// than kMaxImageBytes of input or a picture larger than kMaxImageSide on a
// side gives false. Any thread; needs no application object. Free of any
// toolkit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Platform {

inline constexpr size_t kMaxImageBytes = 64 * 1024 * 1024;
inline constexpr int kMaxImageSide = 8192;

struct TDecodedImage
{
    int iWidth = 0;
    int iHeight = 0;
    std::vector<uint8_t> bgra;
};

// The first picture.
bool DecodeImage(const void* pBytes, size_t uiSize, TDecodedImage& image);
// The same, at a reduced size whose shorter side is still iMinSide, where
// the file is larger: a JPEG is then decoded at a fraction of its size
// instead of whole.
bool DecodeImageAtLeast(const void* pBytes, size_t uiSize, int iMinSide, TDecodedImage& image);

// Every frame of an animation (GIF), each the whole picture as shown, with
// its delay in hundredths of a second; a still picture gives one frame and
// no delays.
struct TDecodedFrames
{
    int iWidth = 0;
    int iHeight = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> delaysCs;
};
bool DecodeImageFrames(const void* pBytes, size_t uiSize, TDecodedFrames& frames);

// The MIME types the writer knows: "image/bmp", "image/jpeg", "image/png",
// "image/tiff". False for another type or a file that cannot be written.
bool EncodeImageFile(const std::string& sPath, std::string_view sMimeType, const TDecodedImage& image);

} // namespace Zeq::Platform
