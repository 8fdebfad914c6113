/*
 * Builds an artificial speech envelope, hides a quieter, slightly noisy copy at a known place and
 * checks that the search returns that place. A second test covers recordings too short to hold the
 * speech.
 */
#include "testing/alsa/WavAlign.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// A speech-like envelope: words and pauses of uneven length.
std::vector<double> Speech()
{
    std::vector<double> envelope;
    // Even entries are words at levels from 0.05 to 0.13, odd ones are silent pauses; together
    // they make 126 steps.
    const int lengths[] = {12, 5, 30, 8, 7, 20, 15, 4, 25};
    for (size_t i = 0; i < std::size(lengths); ++i)
        envelope.insert(envelope.end(), static_cast<size_t>(lengths[i]), i % 2 == 0 ? 0.05 + 0.01 * static_cast<double>(i) : 0.0);
    return envelope;
}

struct HeardCase {
    const char* name;
    size_t uiLeadingSilence;
    size_t uiTrailingSilence;
    double dTailNoise; // level of the last three steps
};

TEST(WavAlign, FindsTheSpeechWhereverTheRecordingEnds)
{
    const HeardCase cases[] = {
        {"silence after", 300, 200, 0.0},
        {"faint noise as the last steps", 300, 40, 1e-5},
        {"the speech ends right before the noise", 150, 0, 1e-5},
        {"no lead", 0, 60, 1e-5},
    };
    const std::vector<double> sent = Speech();
    for (const HeardCase& c : cases) {
        std::vector<double> heard(c.uiLeadingSilence, 0.0);
        // What a call carries: quieter, with some noise.
        for (size_t n = 0; n < sent.size(); ++n)
            heard.push_back(0.5 * sent[n] + 0.002 * static_cast<double>(n % 3));
        heard.resize(heard.size() + c.uiTrailingSilence, 0.0);
        // Three equal steps of noise would correlate perfectly with the first three steps of the
        // speech, all 0.05, if a cut-off fit counted.
        heard.insert(heard.end(), 3, c.dTailNoise);
        EXPECT_EQ(ZdTesting::BestEnvelopeOffset(sent, heard), c.uiLeadingSilence) << c.name;
    }
}

TEST(WavAlign, AHeardFileShorterThanTheSpeechIsTakenFromItsStart)
{
    const std::vector<double> sent = Speech();
    // These 50 steps come from step 10 of the speech, yet the answer is 0, the one place tried.
    const std::vector<double> heard(sent.begin() + 10, sent.begin() + 60);
    EXPECT_EQ(ZdTesting::BestEnvelopeOffset(sent, heard), 0u);
    EXPECT_EQ(ZdTesting::BestEnvelopeOffset(sent, {}), 0u);
}

} // namespace
