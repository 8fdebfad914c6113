/*
 * Slides the sent envelope along the heard one and scores each place by a correlation that a mere
 * difference in loudness leaves unchanged.
 */
#include "testing/alsa/WavAlign.h"

#include <cmath>

namespace ZdTesting {

size_t BestEnvelopeOffset(const std::vector<double>& sent, const std::vector<double>& heard)
{
    const size_t uiLast = heard.size() > sent.size() ? heard.size() - sent.size() : 0;
    size_t uiBest = 0;
    double dBest = -1;
    for (size_t uiOffset = 0; uiOffset <= uiLast; ++uiOffset) {
        double dCross = 0, dSent = 0, dHeard = 0;
        for (size_t n = 0; n < sent.size() && uiOffset + n < heard.size(); ++n) {
            dCross += sent[n] * heard[uiOffset + n];
            dSent += sent[n] * sent[n];
            dHeard += heard[uiOffset + n] * heard[uiOffset + n];
        }
        // A silent stretch scores 0 instead of dividing by zero. That still beats the initial -1,
        // and among equal scores the earliest place stays.
        const double d = dSent > 0 && dHeard > 0 ? dCross / std::sqrt(dSent * dHeard) : 0;
        if (d > dBest) {
            dBest = d;
            uiBest = uiOffset;
        }
    }
    return uiBest;
}

} // namespace ZdTesting
