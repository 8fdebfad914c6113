#include "util/Random.h"

#include <atomic>

namespace Zeq::Ng {

namespace {

std::atomic<uint32_t>& State()
{
    static std::atomic<uint32_t> s_uiState {1};
    return s_uiState;
}

// Linear congruential step with a 15-bit result taken from the high bits,
// which are the well-mixed ones.
constexpr uint32_t Step(uint32_t uiState)
{
    return uiState * 214013u + 2531011u;
}

} // namespace

void SeedRandom(uint32_t uiSeed)
{
    State().store(uiSeed, std::memory_order_relaxed);
}

int NextRandom()
{
    auto& state = State();
    uint32_t uiOld = state.load(std::memory_order_relaxed);
    uint32_t uiNew = Step(uiOld);
    while (!state.compare_exchange_weak(uiOld, uiNew, std::memory_order_relaxed))
        uiNew = Step(uiOld);
    return static_cast<int>((uiNew >> 16) & kRandomMax);
}

} // namespace Zeq::Ng
