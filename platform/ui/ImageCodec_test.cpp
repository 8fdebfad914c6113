// Pictures read from memory: each format the program's pictures come in,
// and which of Qt's image plug-ins reading them loads.
#include "platform/ui/ImageCodec.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace Zeq::Platform {
namespace {

// 1x1 pictures written by hand: the death test's process may use no image
// writer, which loads every plug-in itself.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00,
    0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00,
    0xc9, 0xfe, 0x92, 0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const unsigned char kBmp[] = {0x42, 0x4d, 0x3a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x28,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x13, 0x0b, 0x00, 0x00, 0x13, 0x0b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xff, 0x00};
const unsigned char kGif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0, ',', 0,
    0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};

QByteArray Encoded(const char* pszFormat)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, pszFormat);
    return bytes;
}

// The file names of the image plug-ins this process has loaded.
std::set<std::string> LoadedImagePlugins()
{
    std::set<std::string> plugins;
    std::ifstream maps("/proc/self/maps");
    for (std::string sLine; std::getline(maps, sLine);) {
        if (const size_t uiAt = sLine.find("/imageformats/"); uiAt != std::string::npos)
            plugins.insert(sLine.substr(sLine.rfind('/') + 1));
    }
    return plugins;
}

TEST(ImageCodec, EachFormatOfThePicturesDecodes)
{
    for (const char* pszFormat : {"png", "bmp", "jpeg"}) {
        const QByteArray bytes = Encoded(pszFormat);
        TDecodedImage image;
        ASSERT_TRUE(DecodeImage(bytes.constData(), static_cast<size_t>(bytes.size()), image)) << pszFormat;
        EXPECT_EQ(image.iWidth, 3) << pszFormat;
        EXPECT_EQ(image.iHeight, 2) << pszFormat;
    }
    for (const auto& [pBytes, uiSize] : {std::pair {kPng, sizeof kPng}, {kBmp, sizeof kBmp}, {kGif, sizeof kGif}}) {
        TDecodedImage image;
        ASSERT_TRUE(DecodeImage(pBytes, uiSize, image)) << uiSize;
        EXPECT_EQ(image.iWidth, 1);
        EXPECT_EQ(image.iHeight, 1);
    }
    // Bytes of no format, and a PNG's signature over other bytes.
    const std::string sNoPicture = "\x89PNG\r\n\x1a\nnot a picture";
    TDecodedImage none;
    EXPECT_FALSE(DecodeImage(sNoPicture.data(), sNoPicture.size(), none));
    EXPECT_FALSE(DecodeImage("plain text", 10, none));
}

// In a process of its own, so that no other test has loaded a plug-in.
TEST(ImageCodecDeathTest, APictureLoadsNoImagePluginButItsFormats)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TDecodedImage image;
            const bool bBuiltIn = DecodeImage(kPng, sizeof kPng, image) && DecodeImage(kBmp, sizeof kBmp, image)
                && LoadedImagePlugins().empty();
            const bool bGif = DecodeImage(kGif, sizeof kGif, image)
                && LoadedImagePlugins() == std::set<std::string> {"libqgif.so"};
            for (const std::string& sPlugin : LoadedImagePlugins())
                std::fprintf(stderr, "loaded %s\n", sPlugin.c_str());
            std::exit(bBuiltIn && bGif ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Zeq::Platform
