// One forward real transform of a half-filled frame and one inverse complex
// transform of the full spectrum, the pair every spectral user runs per frame:
// the transform object (FFTW with estimated plans underneath), FFTW with
// measured plans and plain kissfft, 256 to 2048 points.
#include "voice/processing/dsp/FftTransform.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

// Compares three FFT implementations on the same round trip: a real signal zero-padded to twice
// its length, forward to a spectrum, then back through a full complex inverse. Frame makes the
// test signal, two mixed tones. The transform object hides padding, spectrum layout and scaling
// behind two calls, while the FFTW and kissfft versions do those steps by hand inside the timed
// loop so that the work is equal.
std::vector<float> Frame(size_t uiLength)
{
    std::vector<float> frame(uiLength);
    for (size_t i = 0; i < uiLength; ++i)
        frame[i] = 0.5f * std::sin(0.05f * static_cast<float>(i)) + 0.1f * std::cos(0.7f * static_cast<float>(i));
    return frame;
}

void TransformObject(benchmark::State& state)
{
    const int iSize = static_cast<int>(state.range(0));
    // The order is the exponent of the size, 8 for 256, so only powers of two are valid here.
    const int iOrder = static_cast<int>(std::log2(iSize));
    const std::vector<float> frame = Frame(static_cast<size_t>(iSize / 2));
    VoiceEngine::CFftTransform transform;
    // The second argument is the frame length, half the transform; the scaling choice makes the
    // inverse divide by the size, as the other two do by hand.
    transform.Init(iOrder, iSize / 2, VoiceEngine::EFftScaling::DivideInverseBySize);
    std::vector<std::complex<float>> spectrum(static_cast<size_t>(iSize));
    std::vector<float> back(frame.size());
    for (auto _ : state) {
        transform.Forward(frame.data(), spectrum.data());
        transform.Inverse(spectrum.data(), back.data());
        benchmark::DoNotOptimize(back.data());
    }
}

void Fftw(benchmark::State& state)
{
    const int iSize = static_cast<int>(state.range(0));
    const std::vector<float> frame = Frame(static_cast<size_t>(iSize / 2));
    // FFTW's own allocator gives the alignment its SIMD code needs, and such memory must go back
    // through fftwf_free.
    float* pTime = fftwf_alloc_real(static_cast<size_t>(iSize));
    fftwf_complex* pHalf = fftwf_alloc_complex(static_cast<size_t>(iSize / 2 + 1));
    fftwf_complex* pFull = fftwf_alloc_complex(static_cast<size_t>(iSize));
    fftwf_complex* pOut = fftwf_alloc_complex(static_cast<size_t>(iSize));
    // Planning with FFTW_MEASURE runs trial transforms that overwrite the arrays, so the plans are
    // made before any data is written. It is slow too, and stays outside the loop.
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(iSize, pTime, pHalf, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_1d(iSize, pFull, pOut, FFTW_BACKWARD, FFTW_MEASURE);
    std::vector<float> back(frame.size());
    // Neither direction is normalised in FFTW, so a round trip multiplies the signal by iSize, and
    // this factor undoes it.
    const float fScale = 1.0f / static_cast<float>(iSize);
    for (auto _ : state) {
        std::copy(frame.begin(), frame.end(), pTime);
        std::fill(pTime + frame.size(), pTime + iSize, 0.0f);
        fftwf_execute(forward);
        // A real input yields only the bins from 0 to iSize / 2, which is 129 of them for 256
        // points; the rest follow by symmetry.
        for (int k = 0; k <= iSize / 2; ++k) {
            pFull[k][0] = pHalf[k][0];
            pFull[k][1] = pHalf[k][1];
        }
        // Fills the upper half with conjugates: for 256 points, bins 1 to 127 go to 255 down to
        // 129. Bins 0 and 128 are their own mirror images and are left out.
        for (int k = 1; k < iSize / 2; ++k) {
            pFull[iSize - k][0] = pHalf[k][0];
            pFull[iSize - k][1] = -pHalf[k][1];
        }
        fftwf_execute(inverse);
        // The spectrum is symmetric, so the imaginary part of the result is only rounding error
        // and is dropped. Just the first half is taken, the length of the frame.
        for (size_t i = 0; i < back.size(); ++i)
            back[i] = pOut[i][0] * fScale;
        benchmark::DoNotOptimize(back.data());
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(pTime);
    fftwf_free(pHalf);
    fftwf_free(pFull);
    fftwf_free(pOut);
}

void PlainKissfft(benchmark::State& state)
{
    const int iSize = static_cast<int>(state.range(0));
    const std::vector<float> frame = Frame(static_cast<size_t>(iSize / 2));
    // The second argument picks the direction, 0 for forward and 1 for inverse. With null for the
    // memory, kissfft allocates each configuration itself, and both must be freed at the end.
    kiss_fftr_cfg forward = kiss_fftr_alloc(iSize, 0, nullptr, nullptr);
    kiss_fft_cfg inverse = kiss_fft_alloc(iSize, 1, nullptr, nullptr);
    std::vector<float> time(static_cast<size_t>(iSize));
    std::vector<kiss_fft_cpx> half(static_cast<size_t>(iSize / 2 + 1));
    std::vector<kiss_fft_cpx> full(static_cast<size_t>(iSize));
    std::vector<kiss_fft_cpx> out(static_cast<size_t>(iSize));
    std::vector<float> back(frame.size());
    // kissfft leaves its transforms unscaled as well, so the same factor applies.
    const float fScale = 1.0f / static_cast<float>(iSize);
    for (auto _ : state) {
        std::copy(frame.begin(), frame.end(), time.begin());
        kiss_fftr(forward, time.data(), half.data());
        for (int k = 0; k <= iSize / 2; ++k)
            full[static_cast<size_t>(k)] = half[static_cast<size_t>(k)];
        for (int k = 1; k < iSize / 2; ++k)
            full[static_cast<size_t>(iSize - k)] = kiss_fft_cpx {half[static_cast<size_t>(k)].r, -half[static_cast<size_t>(k)].i};
        kiss_fft(inverse, full.data(), out.data());
        for (size_t i = 0; i < back.size(); ++i)
            back[i] = out[i].r * fScale;
        benchmark::DoNotOptimize(back.data());
    }
    kiss_fftr_free(forward);
    kiss_fft_free(inverse);
}

// Doubling from 256 to 2048 gives four sizes: 256, 512, 1024 and 2048. The three registrations
// must share this range for the results to line up.
BENCHMARK(TransformObject)->RangeMultiplier(2)->Range(256, 2048);
BENCHMARK(Fftw)->RangeMultiplier(2)->Range(256, 2048);
BENCHMARK(PlainKissfft)->RangeMultiplier(2)->Range(256, 2048);

} // namespace
