/*
 * Checks that a skin image takes its size from the picture its name finds in the loaded skin
 * document, and that a real bitmap or Clear() drops the name again.
 */
#include "ui/skin/SkinImage.h"

#include <gtest/gtest.h>

#include "resources/ClientResources.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

TEST(SkinImageTest, TheNameBringsTheNaturalSizeAndABitmapEmptiesIt)
{
    Resources::InstallClientResources();
    SkinDocument document;
    ASSERT_TRUE(document.Load());
    CSkinImage image(&document);
    EXPECT_EQ(image.m_rcLastDrawn, (RECT {-1, -1, -1, -1}));

    image.SetImageName("HEADER.png");
    EXPECT_EQ(image.GetImageName(), "HEADER.png");
    EXPECT_EQ(image.GetWidth(), 435);
    EXPECT_EQ(image.GetHeight(), 64);
    // A picture the skin lacks: the name stays, no size.
    image.SetImageName("missing.png");
    EXPECT_EQ(image.GetImageName(), "missing.png");
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);

    image.SetImageName("answer.bmp");
    // A null bitmap leaves the name as it is, unlike the real one set below.
    image.SetBitmap(nullptr);
    EXPECT_EQ(image.GetImageName(), "answer.bmp");
    HBITMAP hBitmap = nullptr;
    ASSERT_TRUE(document.LoadSkinImage("answer.bmp", &hBitmap));
    image.SetBitmap(hBitmap);
    EXPECT_EQ(image.GetImageName(), "");
    // Not kept: the caller still owns it.
    EXPECT_TRUE(DeleteObject(hBitmap));
    // The name is set anew, as SetBitmap() has just emptied it and Clear() would otherwise have
    // nothing to show.
    image.SetImageName("answer.bmp");
    image.Clear();
    EXPECT_EQ(image.GetImageName(), "");
}

} // namespace
} // namespace Zeq::Ng
