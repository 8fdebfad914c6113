// Where a sent speech file starts in what a side heard, from the two
// energy envelopes.
#pragma once

#include <cstddef>
#include <vector>

namespace ZdTesting {

// The step of HEARD's envelope at which SENT's envelope fits best (largest
// normalised cross-correlation). Only places where SENT fits whole count
// (place 0 when HEARD is the shorter): a few steps of faint noise at HEARD's
// end would otherwise fit a cut-off SENT perfectly.
size_t BestEnvelopeOffset(const std::vector<double>& sent, const std::vector<double>& heard);

} // namespace ZdTesting
