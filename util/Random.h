#pragma once
// The process-wide pseudo-random generator for texts and intervals that need
// no secrecy (random letters, the version-check interval). Its values run
// from 0 to kRandomMax, and results built on it depend on that range. Any
// thread may call; the state is one atomic word. Secrets never come from it:
// they use the system's secure source (see SecureRandom.h).
#include <cstdint>

namespace Zeq::Ng {

inline constexpr int kRandomMax = 32767;

// Restarts the sequence from seed.
void SeedRandom(uint32_t uiSeed);

// The next value, 0 to kRandomMax.
int NextRandom();

} // namespace Zeq::Ng
