#pragma once
// Compares a rendered image with a reviewed golden PNG in
// platform/ui/testing/golden/: same size, and at most a bound of pixels
// whose channels differ by more than a tolerance (anti-aliasing and font
// rasterisers move a few). ZD_UPDATE_GOLDEN=1 rewrites the golden file from
// the image instead, for review in the diff.
#include <string>

#include <gtest/gtest.h>

class QImage;

namespace Zeq::Platform {

struct TGoldenTolerance
{
    int iChannel = 8; // per channel, 0-255
    int iPixels = 0; // pixels allowed beyond that
};

::testing::AssertionResult MatchesGolden(const QImage& image, const std::string& sName,
    TGoldenTolerance tolerance = {});

} // namespace Zeq::Platform
