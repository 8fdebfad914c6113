// zd_wav_match SENT.wav HEARD.wav: how well HEARD (16-bit mono, at SENT's
// rate or a multiple of it) carries SENT (16-bit mono, 8 or 16 kHz), which
// starts somewhere in it after a call was set up. Prints
//   match <median correlation> at <seconds into HEARD>
// from 200 ms pieces of SENT matched one by one; 1 when a file cannot be
// read.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/alsa/WavAlign.h"
#include "voice/engine/VoiceCallTesting.h"
#include "voice/engine/base/WaveFile.h"

namespace {

bool ReadMono(const char* pszPath, std::vector<float>& samples, int& iRate)
{
    VoiceEngine::TWaveFormat format;
    std::vector<uint8_t> data;
    if (!VoiceEngine::ReadWaveFile(pszPath, format, data) || format.usChannels != 1 || format.usBitsPerSample != 16) {
        std::fprintf(stderr, "zd_wav_match: %s is no 16-bit mono WAV file\n", pszPath);
        return false;
    }
    samples.resize(data.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t s;
        std::memcpy(&s, data.data() + 2 * i, 2);
        samples[i] = s / 32768.0f;
    }
    iRate = static_cast<int>(format.uiSamplesPerSec);
    return true;
}

// Energy in 10 ms steps.
std::vector<double> Envelope(const std::vector<float>& samples, size_t uiStep)
{
    std::vector<double> envelope(samples.size() / uiStep);
    for (size_t n = 0; n < envelope.size(); ++n)
        envelope[n] = std::sqrt(VoiceEngine::Power(samples, n * uiStep, (n + 1) * uiStep));
    return envelope;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zd_wav_match SENT.wav HEARD.wav\n");
        return 2;
    }
    std::vector<float> sent, heard;
    int iSentRate = 0, iHeardRate = 0;
    if (!ReadMono(argv[1], sent, iSentRate) || !ReadMono(argv[2], heard, iHeardRate))
        return 1;
    if (iHeardRate != iSentRate) {
        if (iHeardRate != VoiceEngine::kDeviceRate || VoiceEngine::kDeviceRate % iSentRate != 0) {
            std::fprintf(stderr, "zd_wav_match: %s is not at %d Hz or %d Hz\n", argv[2], iSentRate, VoiceEngine::kDeviceRate);
            return 1;
        }
        heard = VoiceEngine::ToCallRate(heard, iSentRate);
    }
    const size_t uiStep = static_cast<size_t>(iSentRate / 100);
    // The speech starts some 250 ms before its place: the pieces then find
    // theirs at lags up to 500 ms.
    const size_t uiOffset = ZdTesting::BestEnvelopeOffset(Envelope(sent, uiStep), Envelope(heard, uiStep)) * uiStep;
    const size_t uiLead = static_cast<size_t>(iSentRate / 4);
    const size_t uiFrom = uiOffset > uiLead ? uiOffset - uiLead : 0;
    const std::vector<float> aligned(heard.begin() + static_cast<std::ptrdiff_t>(uiFrom), heard.end());
    const VoiceEngine::TMatch match = VoiceEngine::MedianMatch(sent, 0, sent.size(), aligned, iSentRate, 500);
    std::printf("match %.3f at %.2f s\n", match.dCorrelation,
        static_cast<double>(uiFrom + static_cast<size_t>(match.iLagSamples)) / iSentRate);
    return 0;
}
