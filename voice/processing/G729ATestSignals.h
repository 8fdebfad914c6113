#pragma once
// Test signals and the bcg729 reference the G.729A coder's tests compare
// with. For tests only: bcg729 is never linked into a library.
#include "voice/engine/base/SpeechFixtureTesting.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace VoiceEngine::G729Test {

inline std::vector<int16_t> SpeechFixture()
{
    return LoadSpeechFixture(std::string(ZD_SPEECH_DIR) + "/speech-8k.wav", 160);
}

inline std::vector<int16_t> Tone(double dFrequency, double dAmplitude, int iSamples)
{
    std::vector<int16_t> samples(static_cast<size_t>(iSamples));
    for (int i = 0; i < iSamples; ++i)
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(dAmplitude * std::sin(2 * M_PI * dFrequency * i / 8000)));
    return samples;
}

inline std::vector<int16_t> Sweep(int iSamples)
{
    std::vector<int16_t> samples(static_cast<size_t>(iSamples));
    double dPhase = 0;
    for (int i = 0; i < iSamples; ++i) {
        dPhase += 2 * M_PI * (100 + 3600.0 * i / iSamples) / 8000;
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(12000 * std::sin(dPhase)));
    }
    return samples;
}

inline std::vector<int16_t> Noise(int iSamples)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> dist(-8000, 8000);
    std::vector<int16_t> samples(static_cast<size_t>(iSamples));
    for (auto& s : samples)
        s = static_cast<int16_t>(dist(random));
    return samples;
}

inline std::vector<int16_t> Square(int iSamples)
{
    std::vector<int16_t> samples(static_cast<size_t>(iSamples));
    for (int i = 0; i < iSamples; ++i)
        samples[static_cast<size_t>(i)] = (i / 20) % 2 == 0 ? 32767 : -32768;
    return samples;
}

// FNV-1a over bytes, continuing from h: a compact fingerprint of a whole
// stream for the vectors of the standard's reference code.
inline uint64_t Fnv1a(const void* p, size_t uiLength, uint64_t h = 14695981039346656037ull)
{
    const auto* pBytes = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < uiLength; ++i) {
        h ^= pBytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

// bcg729's frames of the samples, VAD off: 10 bytes each.
inline std::vector<uint8_t> ReferenceEncode(const std::vector<int16_t>& samples)
{
    bcg729EncoderChannelContextStruct* pEncoder = initBcg729EncoderChannel(0);
    std::vector<uint8_t> stream;
    for (size_t i = 0; i + 80 <= samples.size(); i += 80) {
        uint8_t frame[10];
        uint8_t ucLength = 0;
        bcg729Encoder(pEncoder, &samples[i], frame, &ucLength);
        stream.insert(stream.end(), frame, frame + ucLength);
    }
    closeBcg729EncoderChannel(pEncoder);
    return stream;
}

// One frame per entry: 10 bytes speech, 2 bytes SID.
inline std::vector<int16_t> ReferenceDecode(const std::vector<std::vector<uint8_t>>& frames)
{
    bcg729DecoderChannelContextStruct* pDecoder = initBcg729DecoderChannel();
    std::vector<int16_t> out;
    for (const auto& frame : frames) {
        int16_t pcm[80];
        bcg729Decoder(pDecoder, frame.data(), static_cast<uint8_t>(frame.size()), 0, frame.size() == 2 ? 1 : 0, 0, pcm);
        out.insert(out.end(), pcm, pcm + 80);
    }
    closeBcg729DecoderChannel(pDecoder);
    return out;
}

inline std::vector<std::vector<uint8_t>> SplitFrames(const std::vector<uint8_t>& stream)
{
    std::vector<std::vector<uint8_t>> frames;
    for (size_t i = 0; i + 10 <= stream.size(); i += 10)
        frames.emplace_back(stream.begin() + static_cast<long>(i), stream.begin() + static_cast<long>(i + 10));
    return frames;
}

inline double Snr(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference)
{
    double dSignal = 0;
    double dError = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        dSignal += double(reference[i]) * reference[i];
        dError += double(ours[i] - reference[i]) * (ours[i] - reference[i]);
    }
    return dError == 0 ? 200 : 10 * std::log10(dSignal / dError);
}

// A SID frame: L0, L1, L2, gain index and the fill bit.
} // namespace VoiceEngine::G729Test
