#pragma once

#include <cstdlib>

// A target's invariant: the run stops where it broke, so the input is kept.
inline void FuzzCheck(bool bHolds)
{
    if (!bHolds) {
        std::abort();
    }
}
