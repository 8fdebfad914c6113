/*
 * Synthesises the signals of an echo test: far-end speech, its echo through a random room
 * response, optional near-end speech, and the microphone mix of echo, near end and noise. MakeRoom
 * runs the chain in that order; the far signal is first resampled to the speaker clock, so echo,
 * near, mic and the activity flags share one time base. One seeded generator supplies the response
 * and then the noise, so a repeated configuration repeats the room. ToPcm16 turns a finished
 * signal into 16-bit samples.
 */
#include "testing/room/RoomModel.h"
#include "voice/engine/base/WaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace Zeq::Testing {

namespace {

constexpr double kDirectDelaySeconds = 0.004;
// Fixes the summed square of the taps at 10^-0.6, about 0.25, whatever the tail length.
constexpr double kEchoReturnLossDb = 6.0;
constexpr double kNoiseDbfs = -70.0;
constexpr double kFarRmsDbfs = -20.0;

std::vector<float> Speech(int nRate)
{
    VoiceEngine::TWaveFormat format;
    std::vector<uint8_t> data;
    if (!VoiceEngine::ReadWaveFile(std::string(ZD_SPEECH_DIR) + "/speech-" + std::to_string(nRate / 1000) + "k.wav",
            format, data))
        return {};
    std::vector<float> samples(data.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t s;
        std::memcpy(&s, data.data() + 2 * i, 2);
        samples[i] = static_cast<float>(s) / 32768.0f;
    }
    return samples;
}

// Scales a signal to an RMS level over its active part.
void ScaleTo(std::vector<float>& signal, double dRmsDbfs)
{
    double dSum = 0;
    size_t uiCount = 0;
    for (float f : signal)
        if (std::fabs(f) > 1e-3f) {
            dSum += static_cast<double>(f) * f;
            ++uiCount;
        }
    if (uiCount == 0)
        return;
    // An active RMS of 0.05 and a target of -20 dBFS give a gain of 0.1 / 0.05 = 2. Quiet samples
    // are scaled too, though they did not count towards the RMS.
    const double dGain = std::pow(10.0, dRmsDbfs / 20.0) / std::sqrt(dSum / static_cast<double>(uiCount));
    for (float& f : signal)
        f = static_cast<float>(f * dGain);
}

// Samples after the last whole frame are ignored: 1000 samples in frames of 320 give 3 flags.
std::vector<bool> ActiveFrames(const std::vector<float>& signal, int nFrame)
{
    std::vector<bool> active(signal.size() / static_cast<size_t>(nFrame));
    for (size_t f = 0; f < active.size(); ++f) {
        double dSum = 0;
        for (int n = 0; n < nFrame; ++n)
            dSum += std::pow(signal[f * static_cast<size_t>(nFrame) + static_cast<size_t>(n)], 2);
        // Above -50 dBFS.
        active[f] = dSum / nFrame > 1e-5;
    }
    return active;
}

// Start of the frame with the most energy.
size_t LoudestFrame(const std::vector<float>& signal, size_t uiFrame)
{
    size_t uiBest = 0;
    // Lower than any real energy, so even a silent first frame is taken; ties keep the earlier
    // frame.
    double dBest = -1;
    for (size_t at = 0; at + uiFrame <= signal.size(); at += uiFrame) {
        double dSum = 0;
        for (size_t n = 0; n < uiFrame; ++n)
            dSum += static_cast<double>(signal[at + n]) * signal[at + n];
        if (dSum > dBest) {
            dBest = dSum;
            uiBest = at;
        }
    }
    return uiBest;
}

} // namespace

TRoomSignals MakeRoom(const TRoomConfig& config)
{
    TRoomSignals room;
    const std::vector<float> speech = Speech(config.nRate);
    if (speech.empty())
        return room;
    room.nRate = config.nRate;
    const size_t uiLength = static_cast<size_t>(config.dSeconds * config.nRate);
    std::mt19937 rng(config.uiSeed);

    // A faster speaker clock plays more far-end samples in the same time.
    const size_t uiFarLength = static_cast<size_t>(static_cast<double>(uiLength) * config.dSpeakerClock) + 2;
    room.far.resize(uiFarLength);
    const size_t uiFrame = static_cast<size_t>(config.nRate / 50);
    // For this long the far end loops its loudest 20 ms frame, which makes it strictly periodic;
    // after that the speech runs from its start and wraps.
    const size_t uiRepeat = static_cast<size_t>(config.dRepeatSeconds * config.nRate);
    const size_t uiLoud = LoudestFrame(speech, uiFrame);
    for (size_t i = 0; i < uiFarLength; ++i)
        room.far[i] = i < uiRepeat ? speech[uiLoud + i % uiFrame] : speech[(i - uiRepeat) % speech.size()];
    ScaleTo(room.far, kFarRmsDbfs);

    // Gaussian taps under an envelope that falls 60 dB over the tail.
    const size_t uiDelay = static_cast<size_t>(kDirectDelaySeconds * config.nRate);
    size_t uiTaps = static_cast<size_t>(config.dTailSeconds * config.nRate);
    // Dividing by ln 1000 makes the amplitude fall by a factor of 1000 over uiTaps samples: 3200
    // taps give a dTau of about 463.
    const double dTau = static_cast<double>(uiTaps) / std::log(1000.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> response(uiTaps);
    double dEnergy = 0;
    for (size_t n = uiDelay; n < uiTaps; ++n) {
        response[n] = gauss(rng) * std::exp(-static_cast<double>(n - uiDelay) / dTau);
        dEnergy += response[n] * response[n];
    }
    // A single echo replaces the random taps: 0.125 s at 16000 Hz gives 2001 taps with only the
    // last nonzero, a pure delay of 2000 samples. uiTaps has to follow, as the convolution below
    // uses it.
    if (config.dSingleEchoSeconds > 0) {
        response.assign(static_cast<size_t>(config.dSingleEchoSeconds * config.nRate) + 1, 0.0);
        response.back() = 1.0;
        dEnergy = 1.0;
        uiTaps = response.size();
    }
    const double dScale = std::sqrt(std::pow(10.0, -kEchoReturnLossDb / 10.0) / dEnergy);
    for (double& h : response)
        h *= dScale;

    std::vector<double> speaker(uiLength);
    for (size_t i = 0; i < uiLength; ++i) {
        // Reads far at a fractional position: with a clock of 1.25, sample 3 falls at 3.75 and
        // mixes a quarter of far[3] with three quarters of far[4].
        const double dAt = static_cast<double>(i) * config.dSpeakerClock;
        const size_t j = static_cast<size_t>(dAt);
        const double t = dAt - static_cast<double>(j);
        const double x = (1.0 - t) * room.far[j] + (j + 1 < uiFarLength ? t * room.far[j + 1] : 0.0);
        speaker[i] = config.bNonlinear ? std::tanh(x) : x;
    }
    room.echo.assign(uiLength, 0.0f);
    for (size_t i = 0; i < uiLength; ++i) {
        double dSum = 0;
        // Keeps i - j inside the response: with 4 taps, i = 5 starts at j = 2 and uses response[3]
        // down to response[0].
        const size_t uiFirst = i + 1 >= uiTaps ? i + 1 - uiTaps : 0;
        for (size_t j = uiFirst; j <= i; ++j)
            dSum += response[i - j] * speaker[j];
        room.echo[i] = static_cast<float>(dSum);
    }

    room.near.assign(uiLength, 0.0f);
    if (config.bNearEnd) {
        const size_t uiStart = static_cast<size_t>(kNearStartSeconds * config.nRate);
        const size_t uiEnd = std::min(uiLength, static_cast<size_t>(kNearEndSeconds * config.nRate));
        // Reversing the speech keeps the near end from being a plain copy of the far end.
        std::vector<float> backwards(speech.rbegin(), speech.rend());
        for (size_t i = uiStart; i < uiEnd; ++i)
            room.near[i] = backwards[(i - uiStart) % backwards.size()];
        std::vector<float> part(room.near.begin() + static_cast<long>(uiStart), room.near.begin() + static_cast<long>(uiEnd));
        ScaleTo(part, kFarRmsDbfs);
        std::copy(part.begin(), part.end(), room.near.begin() + static_cast<long>(uiStart));
    }

    std::normal_distribution<double> noise(0.0, std::pow(10.0, kNoiseDbfs / 20.0));
    room.mic.resize(uiLength);
    for (size_t i = 0; i < uiLength; ++i)
        room.mic[i] = static_cast<float>(room.echo[i] + room.near[i] + noise(rng));
    // Taken from speaker, not room.far, so the flags line up with mic when the speaker clock
    // differs from 1.
    room.farActive = ActiveFrames(std::vector<float>(speaker.begin(), speaker.end()), room.FrameLength());
    room.nearActive = ActiveFrames(room.near, room.FrameLength());
    return room;
}

// Rounds and then clamps, since 1.0 maps to 32768, one above the largest int16_t, while -1.0 fits
// exactly as -32768.
std::vector<int16_t> ToPcm16(const std::vector<float>& signal)
{
    std::vector<int16_t> pcm(signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::clamp(std::lrint(signal[i] * 32768.0f), -32768L, 32767L));
    return pcm;
}

} // namespace Zeq::Testing
