/*
 * Checks the ring first on one thread, for its limits and order, and then with a producer and a
 * consumer running at once. Frames carry their own number in their bytes or length, so a lost,
 * repeated or mixed-up frame shows in what comes out. Refused frames are followed through the
 * return value of Push and, in the first test, the drop count.
 */
#include "ui/dialogs/LoopbackRing.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace Zeq::Ng {
namespace {

TEST(LoopbackRingTest, FramesComeOutInOrderAndWhatDoesNotFitIsDropped)
{
    CLoopbackRing ring;
    std::vector<uint8_t> frame(CLoopbackRing::kSlotBytes + 1, 7);
    EXPECT_FALSE(ring.Push(frame.data(), CLoopbackRing::kSlotBytes + 1));
    EXPECT_FALSE(ring.Push(frame.data(), 0));
    EXPECT_FALSE(ring.Push(nullptr, 10));
    EXPECT_TRUE(ring.Push(frame.data(), CLoopbackRing::kSlotBytes));
    // The full-size frame above took one slot, so these 15 fill the ring. Length and first byte
    // both equal n, which lets the reading loop below tell the frames apart.
    for (size_t n = 1; n < CLoopbackRing::kSlots; ++n) {
        frame[0] = static_cast<uint8_t>(n);
        EXPECT_TRUE(ring.Push(frame.data(), static_cast<uint32_t>(n)));
    }
    EXPECT_FALSE(ring.Push(frame.data(), 5)) << "full";
    // The four are the frame that is too long, the empty one, the null one and the one that met a
    // full ring.
    EXPECT_EQ(4u, ring.GetDropped());

    const uint8_t* pFrame = nullptr;
    uint32_t uiLength = 0;
    ASSERT_TRUE(ring.Front(pFrame, uiLength));
    EXPECT_EQ(CLoopbackRing::kSlotBytes, uiLength);
    ring.Pop();
    for (size_t n = 1; n < CLoopbackRing::kSlots; ++n) {
        ASSERT_TRUE(ring.Front(pFrame, uiLength));
        EXPECT_EQ(n, uiLength);
        EXPECT_EQ(n, pFrame[0]);
        ring.Pop();
    }
    EXPECT_FALSE(ring.Front(pFrame, uiLength));
    // Pop on an empty ring must change nothing. If the read count passed the written one, the
    // unsigned difference in Push would become huge and the next frame would be refused as if the
    // ring were full.
    ring.Pop();
    EXPECT_TRUE(ring.Push(frame.data(), 3));
    ring.Clear();
    EXPECT_FALSE(ring.Front(pFrame, uiLength));
}

// One producer thread and one consumer: every frame comes out whole and
// in order. The producer tries a full ring again.
TEST(LoopbackRingTest, AProducerAndAConsumerOnTwoThreadsSeeWholeFramesInOrder)
{
    CLoopbackRing ring;
    constexpr uint32_t kFrames = 20000;
    std::thread producer([&] {
        std::vector<uint8_t> frame(160);
        for (uint32_t n = 0; n < kFrames; ++n) {
            std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(n));
            // The first byte holds the high part of the number and the rest the low part: frame
            // 300 starts with 1 and goes on with 44. The highest number, 19999, has the high part
            // 78, so no two frames are alike.
            frame[0] = static_cast<uint8_t>(n >> 8);
            while (!ring.Push(frame.data(), 160))
                std::this_thread::yield();
        }
    });
    uint32_t uiNext = 0;
    // Gathered here and checked after the join, because a fatal assertion inside the loop would
    // return while the producer is still joinable, and destroying such a thread ends the process.
    bool bWhole = true;
    while (uiNext < kFrames) {
        const uint8_t* pFrame = nullptr;
        uint32_t uiLength = 0;
        if (!ring.Front(pFrame, uiLength)) {
            std::this_thread::yield();
            continue;
        }
        bWhole = bWhole && uiLength == 160 && pFrame[0] == static_cast<uint8_t>(uiNext >> 8)
            && std::all_of(pFrame + 1, pFrame + 160, [&](uint8_t b) { return b == static_cast<uint8_t>(uiNext); });
        ring.Pop();
        ++uiNext;
    }
    producer.join();
    EXPECT_TRUE(bWhole);
    const uint8_t* pFrame = nullptr;
    uint32_t uiLength = 0;
    EXPECT_FALSE(ring.Front(pFrame, uiLength));
}

} // namespace
} // namespace Zeq::Ng
