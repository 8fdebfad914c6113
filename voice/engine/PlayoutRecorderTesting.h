/*
 * Stands in for a playout device in tests: Play stores a copy of the samples, and the reading
 * methods return copies of what was stored. One mutex guards the fill and the calls, so a test may
 * look while another thread plays.
 */
#pragma once
// For tests: a playout sink that keeps every Play call and answers
// GetBufferedBytes with a fill the test sets, or with what it played.
#include "voice/engine/JitterBufferPlayout.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace VoiceEngine {

class CPlayoutRecorder : public CJitterBufferPlayout
{
public:
    int GetBufferedBytes() override
    {
        std::lock_guard lock(m_mutex);
        return m_iFill;
    }
    void Play(const int16_t* pSamples, int iBytes) override
    {
        std::lock_guard lock(m_mutex);
        // iBytes counts bytes and a sample has two, so 320 bytes become a call of 160 samples.
        m_calls.emplace_back(pSamples, pSamples + iBytes / 2);
        if (m_bFillGrows)
            m_iFill += iBytes;
    }

    // Leaving out the second argument also switches growth off again. Nothing here drains the
    // fill; it changes only through this method and Play.
    void SetFill(int iBytes, bool bGrowsWithPlay = false)
    {
        std::lock_guard lock(m_mutex);
        m_iFill = iBytes;
        m_bFillGrows = bGrowsWithPlay;
    }
    std::vector<std::vector<int16_t>> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<int> CallSizes()
    {
        std::lock_guard lock(m_mutex);
        std::vector<int> sizes;
        for (const auto& call : m_calls)
            sizes.push_back(static_cast<int>(call.size()));
        return sizes;
    }
    std::vector<int16_t> Played()
    {
        std::lock_guard lock(m_mutex);
        std::vector<int16_t> all;
        for (const auto& call : m_calls)
            all.insert(all.end(), call.begin(), call.end());
        return all;
    }
    // The fill is left as it is.
    void ClearCalls()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    std::mutex m_mutex;
    int m_iFill = 0;
    bool m_bFillGrows = false;
    std::vector<std::vector<int16_t>> m_calls;
};

} // namespace VoiceEngine
