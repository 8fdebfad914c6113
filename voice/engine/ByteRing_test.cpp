/*
 * Drives the ring through growth, wrap-around and its limit, checking both the reported counts and
 * the order of the bytes. Known byte sequences go in, and ReadAll joins the pieces that come out.
 */
#include "voice/engine/ByteRing.h"

#include <gtest/gtest.h>
#include <numeric>

namespace VoiceEngine {
namespace {

std::vector<uint8_t> Bytes(size_t nCount, uint8_t ucFirst)
{
    std::vector<uint8_t> v(nCount);
    std::iota(v.begin(), v.end(), ucFirst);
    return v;
}

std::vector<uint8_t> ReadAll(CByteRing& ring)
{
    std::vector<uint8_t> v;
    const uint8_t* p = nullptr;
    // One call stops at the block's end as well as at 1000 bytes, so only a result of 0 means that
    // the ring is empty.
    while (const uint32_t ui = ring.Read(p, 1000))
        v.insert(v.end(), p, p + ui);
    return v;
}

TEST(ByteRing, GrowsInStepsOfAtLeast4096)
{
    CByteRing ring;
    const struct
    {
        uint32_t uiWrite;
        // The first two writes fill 4096 exactly and the next byte adds a step. With 4097 used,
        // 5000 exceeds the 4095 free and is itself the step: 8192 + 5000 = 13192. The 4000 then
        // fit, leaving 95 free, too few for the last 100.
        uint32_t uiCapacity;
    } kSteps[] = { { 100, 4096 }, { 3996, 4096 }, { 1, 8192 }, { 5000, 13192 }, { 4000, 13192 }, { 100, 17288 } };
    for (const auto& step : kSteps) {
        const auto v = Bytes(step.uiWrite, 0);
        EXPECT_EQ(step.uiWrite, ring.Write(v.data(), step.uiWrite));
        EXPECT_EQ(step.uiCapacity, ring.Capacity()) << step.uiWrite;
    }
}

TEST(ByteRing, KeepsOrderAcrossTheWrapAndTheGrowth)
{
    CByteRing ring;
    const auto a = Bytes(3000, 0);
    // With 1000 bytes unread and the write position at 3000, 1096 of these go before the end and
    // 1404 to the front. The next 3000 exceed the 596 free and force the growth while the data is
    // wrapped.
    const auto b = Bytes(2500, 50);
    const auto c = Bytes(3000, 100);
    ring.Write(a.data(), 3000);
    const uint8_t* p = nullptr;
    ASSERT_EQ(1000u, ring.Read(p, 1000));
    ASSERT_EQ(1000u, ring.Read(p, 1000));
    // Wraps at 4096, then grows with the unread bytes moved to the front.
    ring.Write(b.data(), 2500);
    ring.Write(c.data(), 3000);
    std::vector<uint8_t> expected(a.begin() + 2000, a.end());
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(expected, ReadAll(ring));
    EXPECT_EQ(0u, ring.Used());
}

TEST(ByteRing, RefusesWhatDoesNotFitBelowItsLimit)
{
    CByteRing ring;
    ring.SetLimit(6000);
    const auto v = Bytes(5000, 0);
    EXPECT_EQ(5000u, ring.Write(v.data(), 5000));
    // The first write made the capacity 5000; growth now stops at 6000, so only the first 1000
    // bytes are taken.
    EXPECT_EQ(1000u, ring.Write(v.data(), 5000));
    EXPECT_EQ(6000u, ring.Capacity());
    EXPECT_EQ(0u, ring.Write(v.data(), 1));
    const auto all = ReadAll(ring);
    ASSERT_EQ(6000u, all.size());
    EXPECT_EQ(std::vector<uint8_t>(v.begin(), v.begin() + 1000), std::vector<uint8_t>(all.begin() + 5000, all.end()));
}

} // namespace
} // namespace VoiceEngine
