#include "voice/processing/dsp/StuffedIirFilter16.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

namespace VoiceEngine {

using TQuad = double __attribute__((vector_size(32)));

// Each step takes a group of inputs and gives factor outputs for each. The
// weights of each state value and then of each input of the group are
// padded with zeros to whole quads: the outputs' (inputs x factor values),
// then the next state's (order values).
struct CStuffedIirFilter16::TSteps
{
    const TQuad* pOutputWeights;
    const TQuad* pStateWeights;
    TQuad* pState;
    int iOutputs;
    int iInputs;
    int iOrder;
};

struct CStuffedIirFilter16::TWeights
{
    // State values that can be other than 0.
    int iOrder = 0;
    // Inputs per step where a block has enough: the outputs of several
    // inputs share one pass over the state.
    int iGroupInputs = 1;
    // Single steps, then steps of a group. Per state value, then per input
    // of a step: its weights in the step's outputs, then in the next state.
    CAlignedBuffer<double> outputWeights;
    CAlignedBuffer<double> stateWeights;
    CAlignedBuffer<double> groupOutputWeights;
    CAlignedBuffer<double> groupStateWeights;
    TStepsFunction pSteps = nullptr;
    TStepsFunction pGroupSteps = nullptr;
};

namespace {

constexpr int kMaxState = 2 * CStuffedIirFilter16::kMaxSections;
constexpr int kMaxOutputs = CStuffedIirFilter16::kMaxFactor;
constexpr int kDesignOrder = 9;

using TMatrix = std::vector<std::vector<long double>>;

// One step of the cascade as CIirFilter16 runs it (transposed direct form
// II), on the state x (z1, z2 of each section) and the input u.
double CascadeStep(const std::vector<double>& taps, int iSections, const double* x, double u, double* pNext)
{
    double v = u;
    for (int s = 0; s < iSections; ++s) {
        const double* t = taps.data() + 5 * s;
        const double out = t[0] * v + x[2 * s];
        pNext[2 * s] = t[1] * v - t[3] * out + x[2 * s + 1];
        pNext[2 * s + 1] = t[2] * v - t[4] * out;
        v = out;
    }
    return v;
}

TMatrix Multiply(const TMatrix& a, const TMatrix& b)
{
    const size_t n = a.size();
    TMatrix product(n, std::vector<long double>(n, 0.0L));
    for (size_t r = 0; r < n; ++r) {
        for (size_t k = 0; k < n; ++k) {
            for (size_t c = 0; c < n; ++c)
                product[r][c] += a[r][k] * b[k][c];
        }
    }
    return product;
}

std::vector<long double> Apply(const TMatrix& a, const std::vector<long double>& v)
{
    std::vector<long double> result(a.size(), 0.0L);
    for (size_t r = 0; r < a.size(); ++r) {
        for (size_t c = 0; c < v.size(); ++c)
            result[r] += a[r][c] * v[c];
    }
    return result;
}

// The row vector v times a.
std::vector<long double> ApplyLeft(const std::vector<long double>& v, const TMatrix& a)
{
    std::vector<long double> result(v.size(), 0.0L);
    for (size_t r = 0; r < a.size(); ++r) {
        for (size_t c = 0; c < v.size(); ++c)
            result[c] += v[r] * a[r][c];
    }
    return result;
}

long double Dot(const std::vector<long double>& a, const std::vector<long double>& b)
{
    long double sum = 0.0L;
    for (size_t i = 0; i < a.size(); ++i)
        sum += a[i] * b[i];
    return sum;
}

using TQuadInt = int32_t __attribute__((vector_size(16)));
constexpr int kQuad = 4;

// Nearest integer, ties to even, saturated to 16 bits, then times the gain,
// saturated again; NaN gives silence. Adding and taking away 1.5 x 2^52
// rounds in the default mode without a library call.
[[gnu::always_inline]] inline TQuadInt Samples(const TQuad& values, double dGain)
{
    constexpr double kRounder = 6755399441055744.0;
    const TQuad zero = {};
    TQuad v = values == values ? values : zero;
    v = v > 32767.0 ? 32767.0 + zero : v;
    v = v < -32768.0 ? -32768.0 + zero : v;
    v = ((v + kRounder) - kRounder) * dGain;
    v = v > 32767.0 ? 32767.0 + zero : v;
    v = v < -32768.0 ? -32768.0 + zero : v;
    return __builtin_convertvector(v, TQuadInt);
}

int Quads(int iValues)
{
    return (iValues + kQuad - 1) / kQuad;
}

using TSteps = CStuffedIirFilter16::TSteps;

// A constant of 0 takes the run's own value. The sums stay in registers
// where the sizes are constants.
template <int kOutputs, int kInputs, int kOrder>
[[gnu::always_inline]] inline void Steps(const TSteps& run, const int16_t* pIn, int iSteps, int iGain, int16_t* pOut)
{
    constexpr int kOutputQuads = kOutputs > 0 ? (kOutputs + kQuad - 1) / kQuad : kMaxOutputs / kQuad;
    constexpr int kStateQuads = kOrder > 0 ? (kOrder + kQuad - 1) / kQuad : kMaxState / kQuad;
    const int iOutputs = kOutputs > 0 ? kOutputs : run.iOutputs;
    const int iInputs = kInputs > 0 ? kInputs : run.iInputs;
    const int n = kOrder > 0 ? kOrder : run.iOrder;
    const int iOutputQuads = kOutputs > 0 ? kOutputQuads : Quads(iOutputs);
    const int iStateQuads = kOrder > 0 ? kStateQuads : Quads(n);
    const TQuad* pInputOutputs = run.pOutputWeights + static_cast<size_t>(n) * iOutputQuads;
    const TQuad* pInputState = run.pStateWeights + static_cast<size_t>(n) * iStateQuads;
    const double dGain = iGain;
    TQuad x[kStateQuads];
    for (int q = 0; q < iStateQuads; ++q)
        x[q] = run.pState[q];
    for (int t = 0; t < iSteps; ++t) {
        // The next state in two partial sums, of the even and of the odd
        // terms: the next step waits on half as many additions in a row.
        TQuad y[kOutputQuads] = {};
        TQuad next[2][kStateQuads] = {};
        for (int i = 0; i < iInputs; ++i) {
            const TQuad u = TQuad {} + static_cast<double>(pIn[i]);
            for (int q = 0; q < iOutputQuads; ++q)
                y[q] += pInputOutputs[i * iOutputQuads + q] * u;
            for (int q = 0; q < iStateQuads; ++q)
                next[i % 2][q] += pInputState[i * iStateQuads + q] * u;
        }
        pIn += iInputs;
        for (int j = 0; j < n; ++j) {
            const TQuad xj = TQuad {} + x[j / kQuad][j % kQuad];
            const TQuad* pOutputs = run.pOutputWeights + static_cast<size_t>(j) * iOutputQuads;
            for (int q = 0; q < iOutputQuads; ++q)
                y[q] += pOutputs[q] * xj;
            const TQuad* pState = run.pStateWeights + static_cast<size_t>(j) * iStateQuads;
            for (int q = 0; q < iStateQuads; ++q)
                next[j % 2][q] += pState[q] * xj;
        }
        for (int q = 0; q < iStateQuads; ++q)
            x[q] = next[0][q] + next[1][q];
        int16_t samples[kOutputQuads * kQuad];
        for (int q = 0; q < iOutputQuads; ++q) {
            const TQuadInt values = Samples(y[q], dGain);
            for (int l = 0; l < kQuad; ++l)
                samples[kQuad * q + l] = static_cast<int16_t>(values[l]);
        }
        std::copy_n(samples, iOutputs, pOut);
        pOut += iOutputs;
    }
    for (int q = 0; q < iStateQuads; ++q)
        run.pState[q] = x[q];
}

template <int kOutputs, int kInputs, int kOrder>
void StepsPlain(const TSteps& run, const int16_t* pIn, int iSteps, int iGain, int16_t* pOut)
{
    Steps<kOutputs, kInputs, kOrder>(run, pIn, iSteps, iGain, pOut);
}

// Wider vectors and fused multiply-adds (this file is built to contract
// them): the results may differ from the plain steps' in the last bit.
template <int kOutputs, int kInputs, int kOrder>
__attribute__((target("avx2,fma"))) void StepsAvx2(
    const TSteps& run, const int16_t* pIn, int iSteps, int iGain, int16_t* pOut)
{
    Steps<kOutputs, kInputs, kOrder>(run, pIn, iSteps, iGain, pOut);
}

template <int kOutputs, int kInputs, int kOrder>
CStuffedIirFilter16::TStepsFunction StepsFor()
{
    static const bool bAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return bAvx2 ? StepsAvx2<kOutputs, kInputs, kOrder> : StepsPlain<kOutputs, kInputs, kOrder>;
}

// The voice engine's designs (five sections, the last of first order, so
// nine state values) at the factors of its conversions get sums of fixed
// length: steps of 12 or 24 outputs, and single inputs for a block's rest.
CStuffedIirFilter16::TStepsFunction ChooseSteps(int iFactor, int iInputs, int iOrder)
{
    if (iOrder == kDesignOrder) {
        switch (iFactor * 100 + iInputs) {
        case 206:
            return StepsFor<12, 6, kDesignOrder>();
        case 304:
            return StepsFor<12, 4, kDesignOrder>();
        case 403:
            return StepsFor<12, 3, kDesignOrder>();
        case 602:
            return StepsFor<12, 2, kDesignOrder>();
        case 1201:
            return StepsFor<12, 1, kDesignOrder>();
        case 2401:
            return StepsFor<24, 1, kDesignOrder>();
        case 201:
            return StepsFor<2, 1, kDesignOrder>();
        case 301:
            return StepsFor<3, 1, kDesignOrder>();
        case 401:
            return StepsFor<4, 1, kDesignOrder>();
        case 601:
            return StepsFor<6, 1, kDesignOrder>();
        default:
            break;
        }
    }
    return StepsFor<0, 0, 0>();
}

// The inputs a step takes at a factor: enough for 12 outputs where the
// factor divides 12.
int GroupInputs(int iFactor)
{
    return iFactor < 12 && 12 % iFactor == 0 ? 12 / iFactor : 1;
}

// The weights of steps of iInputs inputs each, from the single step
// x' = A x + B u, y = C x + D u, keeping the live state values.
bool BuildSteps(const TMatrix& a, const std::vector<long double>& b, const std::vector<long double>& c, long double d,
    const std::vector<int>& live, int iFactor, int iInputs, CAlignedBuffer<double>& outputWeights,
    CAlignedBuffer<double>& stateWeights)
{
    // Over a step of L = inputs x factor outputs, input i coming at
    // position i x factor: output p is C A^p x plus h(p - i x factor) u_i
    // for the inputs before it, where h(0) = D and h(m) = C A^(m-1) B; the
    // next state is A^L x plus A^(L-1-i x factor) B u_i.
    const int iFull = static_cast<int>(b.size());
    const int n = static_cast<int>(live.size());
    const int iOutputs = iInputs * iFactor;
    const size_t uiOutputStride = static_cast<size_t>(Quads(iOutputs)) * kQuad;
    const size_t uiStateStride = static_cast<size_t>(Quads(n)) * kQuad;
    if (!outputWeights.Allocate((static_cast<size_t>(n + iInputs)) * uiOutputStride)
        || !stateWeights.Allocate((static_cast<size_t>(n + iInputs)) * uiStateStride))
        return false;
    std::vector<long double> response(static_cast<size_t>(iOutputs));
    std::vector<std::vector<long double>> powersB(static_cast<size_t>(iOutputs));
    std::vector<long double> powerB = b;
    std::vector<long double> cPower = c;
    for (int p = 0; p < iOutputs; ++p) {
        response[static_cast<size_t>(p)] = p == 0 ? d : Dot(c, powersB[static_cast<size_t>(p - 1)]);
        powersB[static_cast<size_t>(p)] = powerB;
        powerB = Apply(a, powerB);
        for (int j = 0; j < n; ++j)
            outputWeights[static_cast<size_t>(j) * uiOutputStride + p] = static_cast<double>(cPower[live[j]]);
        cPower = ApplyLeft(cPower, a);
    }
    for (int i = 0; i < iInputs; ++i) {
        double* pOutputs = outputWeights.Data() + static_cast<size_t>(n + i) * uiOutputStride;
        for (int p = i * iFactor; p < iOutputs; ++p)
            pOutputs[p] = static_cast<double>(response[static_cast<size_t>(p - i * iFactor)]);
        const std::vector<long double>& toEnd = powersB[static_cast<size_t>(iOutputs - 1 - i * iFactor)];
        for (int r = 0; r < n; ++r)
            stateWeights[static_cast<size_t>(n + i) * uiStateStride + r] = static_cast<double>(toEnd[live[r]]);
    }
    TMatrix power(iFull, std::vector<long double>(iFull, 0.0L));
    for (int r = 0; r < iFull; ++r)
        power[r][r] = 1.0L;
    for (int p = 0; p < iOutputs; ++p)
        power = Multiply(a, power);
    for (int j = 0; j < n; ++j) {
        for (int r = 0; r < n; ++r)
            stateWeights[static_cast<size_t>(j) * uiStateStride + r] = static_cast<double>(power[live[r]][live[j]]);
    }
    return true;
}

} // namespace

bool CStuffedIirFilter16::Init(const float* pTaps, int iSections, int iFactor)
{
    Release();
    if (!pTaps || iSections < 1 || iSections > kMaxSections || iFactor < 1 || iFactor > kMaxFactor)
        return false;
    std::vector<double> taps(5 * static_cast<size_t>(iSections));
    for (int s = 0; s < iSections; ++s) {
        const float* pSection = pTaps + 6 * s;
        const double dA0 = pSection[3];
        if (dA0 == 0.0)
            return false;
        taps[5 * s] = pSection[0] / dA0;
        taps[5 * s + 1] = pSection[1] / dA0;
        taps[5 * s + 2] = pSection[2] / dA0;
        taps[5 * s + 3] = pSection[4] / dA0;
        taps[5 * s + 4] = pSection[5] / dA0;
    }

    // Building the weights takes many matrix products; a call start would
    // pay for them every time, so the last designs built are kept.
    struct TBuilt
    {
        std::vector<double> taps;
        int iFactor;
        std::shared_ptr<const TWeights> pWeights;
    };
    static constexpr size_t kKept = 16;
    static std::mutex lock;
    static std::deque<TBuilt> built;
    std::shared_ptr<const TWeights> pWeights;
    {
        std::lock_guard guard(lock);
        const auto it = std::find_if(built.begin(), built.end(),
            [&](const TBuilt& b) { return b.iFactor == iFactor && b.taps == taps; });
        if (it != built.end())
            pWeights = it->pWeights;
    }
    if (!pWeights) {
        pWeights = Build(taps, iSections, iFactor);
        if (!pWeights)
            return false;
        std::lock_guard guard(lock);
        if (built.size() == kKept)
            built.pop_front();
        built.push_back({taps, iFactor, pWeights});
    }
    if (!m_state.Allocate(static_cast<size_t>(Quads(pWeights->iOrder)) * kQuad))
        return false;
    m_pWeights = std::move(pWeights);
    m_iFactor = iFactor;
    return true;
}

std::shared_ptr<const CStuffedIirFilter16::TWeights> CStuffedIirFilter16::Build(
    const std::vector<double>& taps, int iSections, int iFactor)
{
    // The step as x' = A x + B u, y = C x + D u, read off the cascade's
    // response to each unit state and to a unit sample.
    const int iFull = 2 * iSections;
    TMatrix a(iFull, std::vector<long double>(iFull, 0.0L));
    std::vector<long double> b(iFull), c(iFull);
    double x[kMaxState];
    double next[kMaxState];
    for (int j = 0; j <= iFull; ++j) {
        std::fill_n(x, iFull, 0.0);
        if (j < iFull)
            x[j] = 1.0;
        const double y = CascadeStep(taps, iSections, x, j < iFull ? 0.0 : 1.0, next);
        for (int r = 0; r < iFull; ++r)
            (j < iFull ? a[r][j] : b[r]) = next[r];
        if (j < iFull)
            c[j] = y;
    }
    std::fill_n(x, iFull, 0.0);
    const long double d = CascadeStep(taps, iSections, x, 1.0, next);

    // A state value whose next value depends on nothing (the second delay
    // of a first-order section) stays 0 and is left out.
    std::vector<int> live;
    for (int r = 0; r < iFull; ++r) {
        const bool bDead = b[r] == 0.0L && std::all_of(a[r].begin(), a[r].end(), [](long double v) { return v == 0.0L; });
        if (!bDead)
            live.push_back(r);
    }
    const int n = static_cast<int>(live.size());
    const int iInputs = GroupInputs(iFactor);
    auto pWeights = std::make_shared<TWeights>();
    if (!BuildSteps(a, b, c, d, live, iFactor, iInputs, pWeights->groupOutputWeights, pWeights->groupStateWeights)
        || !BuildSteps(a, b, c, d, live, iFactor, 1, pWeights->outputWeights, pWeights->stateWeights))
        return nullptr;
    pWeights->iOrder = n;
    pWeights->iGroupInputs = iInputs;
    pWeights->pGroupSteps = ChooseSteps(iFactor, iInputs, n);
    pWeights->pSteps = ChooseSteps(iFactor, 1, n);
    return pWeights;
}

void CStuffedIirFilter16::Filter(const int16_t* pIn, int iCount, int iGain, int16_t* pOut)
{
    if (m_iFactor == 0 || iCount <= 0)
        return;
    const TWeights& weights = *m_pWeights;
    TQuad* pState = reinterpret_cast<TQuad*>(m_state.Data());
    const int iGroups = iCount / weights.iGroupInputs;
    if (weights.iGroupInputs > 1 && iGroups > 0) {
        const TSteps group {reinterpret_cast<const TQuad*>(weights.groupOutputWeights.Data()),
            reinterpret_cast<const TQuad*>(weights.groupStateWeights.Data()), pState,
            weights.iGroupInputs * m_iFactor, weights.iGroupInputs, weights.iOrder};
        weights.pGroupSteps(group, pIn, iGroups, iGain, pOut);
        pIn += iGroups * weights.iGroupInputs;
        pOut += iGroups * weights.iGroupInputs * m_iFactor;
        iCount -= iGroups * weights.iGroupInputs;
    }
    const TSteps single {reinterpret_cast<const TQuad*>(weights.outputWeights.Data()),
        reinterpret_cast<const TQuad*>(weights.stateWeights.Data()), pState, m_iFactor, 1, weights.iOrder};
    weights.pSteps(single, pIn, iCount, iGain, pOut);
}

void CStuffedIirFilter16::Release()
{
    m_pWeights.reset();
    m_state.Release();
    m_iFactor = 0;
}

} // namespace VoiceEngine
