/*
 * Runs the small desktop and time functions through tables of inputs and expected results, with
 * extra cases at the edges: the last value that fits in 64 bits, unit numbers just outside the
 * enum, and settings beyond 0 to 3. It also covers ComputeFileByteSum, which is declared elsewhere
 * and needs real files in a scratch folder. Failure cases check what is left in the output as well
 * as the return value.
 */
#include "ui/app/base/DesktopFunctions.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "client/stores/DisplayPicture.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"

namespace Zeq::Ng {
namespace {

using U = ETimeUnit;

TEST(DesktopFunctions, TimeValuesConvertByTheFactorBetweenTheirUnits)
{
    // Every pair of units, from 7,200,000,000 of the source unit.
    const struct
    {
        U eFrom;
        U eTo;
        uint64_t uiFactor; // 0: no conversion
        // Tells whether the factor multiplies or divides; it has no effect where the factor is 0.
        bool bMultiply;
    } cases[] = {
        {U::Microseconds, U::Milliseconds, 1000, false},
        {U::Microseconds, U::Seconds, 1000000, false},
        {U::Microseconds, U::Minutes, 60000000, false},
        {U::Microseconds, U::Hours, 0, false},
        {U::Milliseconds, U::Microseconds, 1000, true},
        {U::Milliseconds, U::Seconds, 1000, false},
        {U::Milliseconds, U::Minutes, 60000, false},
        {U::Milliseconds, U::Hours, 3600000, false},
        {U::Seconds, U::Microseconds, 1000000, true},
        {U::Seconds, U::Milliseconds, 1000, true},
        {U::Seconds, U::Minutes, 60, false},
        {U::Seconds, U::Hours, 3600, false},
        {U::Minutes, U::Microseconds, 60000000, true},
        {U::Minutes, U::Milliseconds, 60000, true},
        {U::Minutes, U::Seconds, 60, true},
        {U::Minutes, U::Hours, 60, false},
        {U::Hours, U::Microseconds, 0, true},
        {U::Hours, U::Milliseconds, 3600000, true},
        {U::Hours, U::Seconds, 3600, true},
        {U::Hours, U::Minutes, 60, true},
        {U::Seconds, U::Seconds, 1, true},
    };
    for (const auto& c : cases) {
        // One more than a number that every dividing factor in the table divides evenly, so each
        // division leaves a remainder and shows that the result is truncated. The largest product,
        // by 60,000,000, still fits in 64 bits.
        constexpr uint64_t kValue = 7200000001;
        TTimeValue value {c.eFrom, kValue};
        const bool bConverted = ConvertTimeValue(value, c.eTo);
        const auto iFrom = static_cast<int>(c.eFrom);
        const auto iTo = static_cast<int>(c.eTo);
        // A refused conversion must leave both the unit and the number as they were.
        if (c.uiFactor == 0) {
            EXPECT_FALSE(bConverted) << iFrom << "->" << iTo;
            EXPECT_EQ(value.eUnit, c.eFrom);
            EXPECT_EQ(value.uiValue, kValue);
            continue;
        }
        ASSERT_TRUE(bConverted) << iFrom << "->" << iTo;
        EXPECT_EQ(value.eUnit, c.eTo);
        EXPECT_EQ(value.uiValue, c.bMultiply ? kValue * c.uiFactor : kValue / c.uiFactor) << iFrom << "->" << iTo;
    }
    // 90 seconds are one and a half minutes, and the half is dropped.
    TTimeValue ninetySeconds {U::Milliseconds, 90000};
    ASSERT_TRUE(ConvertTimeValue(ninetySeconds, U::Minutes));
    EXPECT_EQ(ninetySeconds.uiValue, 1u);
}

TEST(DesktopFunctions, AConversionBeyondSixtyFourBitsChangesNothing)
{
    // An hour has 3,600,000 ms, so this is the smallest number of hours whose product overflows.
    TTimeValue big {U::Hours, UINT64_MAX / 3600000 + 1};
    EXPECT_FALSE(ConvertTimeValue(big, U::Milliseconds));
    EXPECT_EQ(big.eUnit, U::Hours);
    EXPECT_EQ(big.uiValue, UINT64_MAX / 3600000 + 1);
    // One hour less is the largest number that still converts.
    TTimeValue fits {U::Hours, UINT64_MAX / 3600000};
    EXPECT_TRUE(ConvertTimeValue(fits, U::Milliseconds));
    EXPECT_EQ(fits.uiValue, UINT64_MAX / 3600000 * 3600000);
    // 6 and 0 lie just outside the known units 1 to 5; one is tried as the source and the other as
    // the target.
    TTimeValue unknown {static_cast<U>(6), 5};
    EXPECT_FALSE(ConvertTimeValue(unknown, U::Seconds));
    TTimeValue toUnknown {U::Seconds, 5};
    EXPECT_FALSE(ConvertTimeValue(toUnknown, static_cast<U>(0)));
    EXPECT_EQ(toUnknown.eUnit, U::Seconds);
}

TEST(DesktopFunctions, KeyboardDelayFromTheSetting)
{
    const struct
    {
        // 4 and -1 are out of range on either side and read as setting 1, hence 500.
        int iSetting;
        uint32_t uiMs;
    } cases[] = {{0, 250}, {1, 500}, {2, 750}, {3, 1000}, {4, 500}, {-1, 500}};
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardDelayFromSetting(c.iSetting), c.uiMs) << c.iSetting;
    EXPECT_EQ(GetKeyboardDelay(), 500u);
}

TEST(DesktopFunctions, TheByteSumAddsEveryByteOfTheFile)
{
    Platform::CTestFolder folder;
    std::string sError;
    // Beyond one read of 1024 bytes; 0xFF shows that bytes add unsigned.
    const std::string sPath = folder / "picture.png";
    // 1025 bytes of 0xFF and one of 0x01 make 1026, so the last two fall into a second read. Added
    // as signed bytes, each 0xFF would count as -1 instead of 255.
    ASSERT_TRUE(Platform::SaveFileAtomically(sPath, std::string(1025, '\xFF') + "\x01", sError)) << sError;
    // Starts at 7 so that a sum added to the old value, instead of replacing it, would show.
    uint32_t uiSum = 7;
    EXPECT_TRUE(ComputeFileByteSum(sPath, uiSum));
    EXPECT_EQ(uiSum, 1025u * 255 + 1);

    const std::string sEmpty = folder / "empty";
    ASSERT_TRUE(Platform::SaveFileAtomically(sEmpty, "", sError)) << sError;
    // An empty file counts as a failure, and the sum is still set to 0.
    EXPECT_FALSE(ComputeFileByteSum(sEmpty, uiSum));
    EXPECT_EQ(uiSum, 0u);
    // Set to 7 again, otherwise the 0 left by the empty file would hide a call that never writes
    // the sum.
    uiSum = 7;
    EXPECT_FALSE(ComputeFileByteSum(folder / "missing", uiSum));
    EXPECT_EQ(uiSum, 0u);
    const std::string sLink = folder / "link";
    // The link points to the file that was summed without trouble above, so the refusal is due to
    // the link itself.
    ASSERT_EQ(::symlink(sPath.c_str(), sLink.c_str()), 0);
    EXPECT_FALSE(ComputeFileByteSum(sLink, uiSum));
}

TEST(DesktopFunctions, OnlyWebAndMailAddressesAreOpened)
{
    const struct
    {
        const char* pszUrl;
        bool bOpenable;
    } cases[] = {
        {"https://www.example.com/account?x=1", true},
        {"HTTP://example.com", true},
        {"mailto:support@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {"https://", false},
        {"https://example.com/a b", false},
        {"https://example.com/\nx", false},
        {"ftp://example.com", false},
        {"", false},
    };
    // The refused cases cover other schemes, plain paths, an option-like word, a scheme with
    // nothing after it, and a blank or line break inside an otherwise good address.
    for (const auto& c : cases)
        EXPECT_EQ(IsOpenableUrl(c.pszUrl), c.bOpenable) << c.pszUrl;
    // The address check fails first, so the desktop is not asked and the test starts no program.
    EXPECT_FALSE(OpenUrl("file:///etc/passwd"));
}

} // namespace
} // namespace Zeq::Ng
