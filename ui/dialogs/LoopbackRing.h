#pragma once
// The audio test's loop-back hand-over: the capture thread puts each encoded
// frame in, the framework-lock holder takes them out and gives them back to
// the engine. One producer and one consumer, fixed slots allocated once, no
// lock and no allocation per frame; a frame longer than a slot, or one that
// finds the ring full, is dropped and counted.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Zeq::Ng {

class CLoopbackRing
{
public:
    // 20 ms frames of any of the engine's codecs (raw PCM at 48 kHz is the
    // largest) and 320 ms of them.
    static constexpr uint32_t kSlotBytes = 1920;
    static constexpr size_t kSlots = 16;

    // The producer's side; false when the frame was dropped.
    bool Push(const uint8_t* pFrame, uint32_t uiLength);
    // The consumer's side: the oldest frame, valid until Pop; false when
    // the ring is empty.
    bool Front(const uint8_t*& pFrame, uint32_t& uiLength) const;
    void Pop();
    // The consumer's side, while no producer runs.
    void Clear();

    uint64_t GetDropped() const { return m_uiDropped.load(std::memory_order_relaxed); }

private:
    struct TSlot
    {
        uint32_t uiLength = 0;
        std::array<uint8_t, kSlotBytes> bytes {};
    };

    std::array<TSlot, kSlots> m_slots {};
    // Counts of frames put in and taken out; their difference is the fill.
    std::atomic<uint64_t> m_uiWritten {0};
    std::atomic<uint64_t> m_uiRead {0};
    std::atomic<uint64_t> m_uiDropped {0};
};

} // namespace Zeq::Ng
