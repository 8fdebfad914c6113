#include "voice/processing/dsp/AlignedBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace VoiceEngine {
namespace {

TEST(AlignedBufferTest, EverySetUpHandsOutZeros)
{
    // A buffer of the size held already is kept: its content must not be
    // what the last call left.
    CAlignedBuffer<int16_t> buffer;
    ASSERT_TRUE(buffer.Allocate(1000));
    std::fill_n(buffer.Data(), 1000, int16_t {-7});
    const int16_t* pKept = buffer.Data();
    for (const size_t uiCount : {size_t {1000}, size_t {1000}, size_t {999}, size_t {4000}}) {
        ASSERT_TRUE(buffer.Allocate(uiCount));
        ASSERT_EQ(buffer.Size(), uiCount);
        EXPECT_TRUE(std::all_of(buffer.Data(), buffer.Data() + uiCount, [](int16_t i) { return i == 0; })) << uiCount;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Data()) % CAlignedBuffer<int16_t>::kAlignment, 0u);
        if (uiCount == 1000) {
            EXPECT_EQ(buffer.Data(), pKept);
        }
        std::fill_n(buffer.Data(), uiCount, int16_t {5});
    }
    EXPECT_FALSE(buffer.Allocate(0));
    EXPECT_FALSE(buffer.IsAllocated());
}

} // namespace
} // namespace VoiceEngine
