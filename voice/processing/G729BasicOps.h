/*
 * Supplies the integer arithmetic of the coder, where a result that does not fit is clamped
 * instead of wrapping. Sums and products are formed in a wider type and pass through Saturate or
 * Saturate32, while the left shifts and L_mult make their own range checks. Clamping there sets
 * g_bOverflow and nothing here clears it, so a caller that wants to test one step must clear it
 * beforehand. The normalising shifts, div_s and the hi/lo pairs build on these operators to keep
 * precision in 16-bit factors.
 */
#pragma once
// The basic operators of the ITU-T fixed-point speech coders (ITU-T G.191:
// saturating 16- and 32-bit arithmetic), in which the G.729A coder is
// written so that it computes exactly what the standard computes. Saturation
// sets the overflow flag of the calling thread, which some steps read and
// clear, as the standard's code does with its global flag.
#include <cstdint>

namespace VoiceEngine::G729 {

inline constexpr int16_t kMax16 = 32767;
inline constexpr int16_t kMin16 = -32768;
inline constexpr int32_t kMax32 = 0x7FFFFFFF;
inline constexpr int32_t kMin32 = static_cast<int32_t>(0x80000000u);

inline thread_local bool g_bOverflow = false;

inline int16_t Saturate(int32_t iValue)
{
    if (iValue > kMax16) {
        g_bOverflow = true;
        return kMax16;
    }
    if (iValue < kMin16) {
        g_bOverflow = true;
        return kMin16;
    }
    return static_cast<int16_t>(iValue);
}

inline int32_t Saturate32(int64_t lValue)
{
    if (lValue > kMax32) {
        g_bOverflow = true;
        return kMax32;
    }
    if (lValue < kMin32) {
        g_bOverflow = true;
        return kMin32;
    }
    return static_cast<int32_t>(lValue);
}

inline int16_t add(int16_t a, int16_t b) { return Saturate(int32_t {a} + b); }
inline int16_t sub(int16_t a, int16_t b) { return Saturate(int32_t {a} - b); }
// -32768 has no positive counterpart in 16 bits, so it becomes 32767. Unlike add and sub, this
// leaves the overflow flag alone, as do negate, L_negate and L_abs.
inline int16_t abs_s(int16_t a) { return a == kMin16 ? kMax16 : static_cast<int16_t>(a < 0 ? -a : a); }
inline int16_t negate(int16_t a) { return a == kMin16 ? kMax16 : static_cast<int16_t>(-a); }
inline int16_t extract_h(int32_t L) { return static_cast<int16_t>(L >> 16); }
inline int16_t extract_l(int32_t L) { return static_cast<int16_t>(L & 0xFFFF); }

// Declared early because shl and shr hand negative counts to each other.
inline int16_t shr(int16_t a, int16_t n);

inline int16_t shl(int16_t a, int16_t n)
{
    if (n < 0)
        return shr(a, static_cast<int16_t>(n < -16 ? 16 : -n));
    const int32_t iResult = static_cast<int32_t>(a) * (int32_t {1} << (n > 15 ? 15 : n));
    // The count is capped at 15 above, so larger ones need their own test: -1 shifted by 15 is
    // -32768, which fits, and a shift by 16 would otherwise pass without setting the flag.
    if ((n > 15 && a != 0) || iResult != static_cast<int16_t>(iResult)) {
        g_bOverflow = true;
        return a > 0 ? kMax16 : kMin16;
    }
    return static_cast<int16_t>(iResult);
}

inline int16_t shr(int16_t a, int16_t n)
{
    if (n < 0)
        return shl(a, static_cast<int16_t>(n < -16 ? 16 : -n));
    // An arithmetic shift rounds towards minus infinity, so negative values end at -1 and not at
    // 0.
    if (n >= 15)
        return a < 0 ? -1 : 0;
    return static_cast<int16_t>(a >> n);
}

inline int16_t mult(int16_t a, int16_t b)
{
    // Saturates for one pair only, -32768 x -32768, whose shifted product is 32768.
    return Saturate((int32_t {a} * b) >> 15);
}

inline int32_t L_mult(int16_t a, int16_t b)
{
    // Doubling turns a Q15 x Q15 product from Q30 into Q31. Only -32768 squared reaches
    // 0x40000000, which cannot be doubled.
    const int32_t iProduct = int32_t {a} * b;
    if (iProduct == 0x40000000) {
        g_bOverflow = true;
        return kMax32;
    }
    return iProduct * 2;
}

inline int32_t L_add(int32_t a, int32_t b) { return Saturate32(int64_t {a} + b); }
inline int32_t L_sub(int32_t a, int32_t b) { return Saturate32(int64_t {a} - b); }
// The product and the sum are clamped separately at each step, so once a running sum saturates,
// the order of its terms affects the result.
inline int32_t L_mac(int32_t L, int16_t a, int16_t b) { return L_add(L, L_mult(a, b)); }
inline int32_t L_msu(int32_t L, int16_t a, int16_t b) { return L_sub(L, L_mult(a, b)); }
inline int32_t L_negate(int32_t L) { return L == kMin32 ? kMax32 : -L; }
inline int32_t L_abs(int32_t L) { return L == kMin32 ? kMax32 : (L < 0 ? -L : L); }
// Shifts as unsigned to avoid left-shifting a negative number.
inline int32_t L_deposit_h(int16_t a) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16); }
inline int32_t L_deposit_l(int16_t a) { return a; }

// Adds half of the lower word before dropping it; the saturating add keeps values near kMax32 from
// wrapping to a negative result.
inline int16_t round_s(int32_t L) { return extract_h(L_add(L, 0x00008000)); }

inline int16_t mult_r(int16_t a, int16_t b)
{
    return Saturate((int32_t {a} * b + 0x4000) >> 15);
}

inline int32_t L_shr(int32_t L, int16_t n);

inline int32_t L_shl(int32_t L, int16_t n)
{
    if (n <= 0)
        return L_shr(L, static_cast<int16_t>(n < -32 ? 32 : -n));
    // Shifts one bit at a time and checks before each doubling, so overflow is caught before it
    // happens.
    for (; n > 0; --n) {
        if (L > 0x3FFFFFFF) {
            g_bOverflow = true;
            return kMax32;
        }
        if (L < static_cast<int32_t>(0xC0000000u)) {
            g_bOverflow = true;
            return kMin32;
        }
        L *= 2;
    }
    return L;
}

inline int32_t L_shr(int32_t L, int16_t n)
{
    if (n < 0)
        return L_shl(L, static_cast<int16_t>(n < -32 ? 32 : -n));
    if (n >= 31)
        return L < 0 ? -1 : 0;
    return L >> n;
}

inline int16_t shr_r(int16_t a, int16_t n)
{
    if (n > 15)
        return 0;
    int16_t sResult = shr(a, n);
    // Adds back the last bit shifted out, so halves round upwards: 5 by 1 gives 3 and -5 by 1
    // gives -2.
    if (n > 0 && (a & (1 << (n - 1))) != 0)
        ++sResult;
    return sResult;
}

inline int32_t L_shr_r(int32_t L, int16_t n)
{
    if (n > 31)
        return 0;
    int32_t lResult = L_shr(L, n);
    if (n > 0 && (L & (int32_t {1} << (n - 1))) != 0)
        ++lResult;
    return lResult;
}

// Left shifts that normalise: 0 for 0 (and -1 for norm_l's sake as the standard says).
inline int16_t norm_s(int16_t a)
{
    if (a == 0)
        return 0;
    if (a == -1)
        return 15;
    int16_t n = 0;
    // Inverting a negative value lets one loop serve both signs. -16384 becomes 16383 and needs
    // one shift, since -32768 still fits.
    for (int16_t v = static_cast<int16_t>(a < 0 ? ~a : a); v < 0x4000; v = static_cast<int16_t>(v << 1))
        ++n;
    return n;
}

inline int16_t norm_l(int32_t L)
{
    if (L == 0)
        return 0;
    if (L == -1)
        return 31;
    int16_t n = 0;
    for (int32_t v = L < 0 ? ~L : L; v < 0x40000000; v <<= 1)
        ++n;
    return n;
}

// a / b in Q15 for 0 <= a <= b, b > 0; b == a gives 32767.
inline int16_t div_s(int16_t a, int16_t b)
{
    // Arguments outside the valid range yield 0 without touching the overflow flag.
    if (a <= 0 || b <= 0 || a > b)
        return 0;
    if (a == b)
        return kMax16;
    int32_t lNum = a;
    const int32_t lDenom = b;
    int16_t sOut = 0;
    // Long division, one quotient bit per round, with the remainder dropped. For 1 / 2 the first
    // round sets the top bit and the rest add zeros, giving 16384.
    for (int i = 0; i < 15; ++i) {
        sOut = static_cast<int16_t>(sOut << 1);
        lNum <<= 1;
        if (lNum >= lDenom) {
            lNum -= lDenom;
            ++sOut;
        }
    }
    return sOut;
}

// Double-precision numbers of the standard: hi (Q31 upper half) and lo
// (the remaining 15 bits) of a 32-bit value.
inline void L_Extract(int32_t L, int16_t& hi, int16_t& lo)
{
    hi = extract_h(L);
    // L equals hi x 65536 + lo x 2 apart from its lowest bit, which is lost. 0x12345678 splits
    // into 0x1234 and 0x2B3C.
    lo = extract_l(L_msu(L_shr(L, 1), hi, 16384));
}

inline int32_t L_Comp(int16_t hi, int16_t lo)
{
    return L_mac(L_deposit_h(hi), lo, 1);
}

inline int32_t Mpy_32(int16_t hi1, int16_t lo1, int16_t hi2, int16_t lo2)
{
    // Adds the two cross products to the product of the upper halves; lo1 x lo2 is too small to
    // matter and is left out.
    int32_t L = L_mult(hi1, hi2);
    L = L_mac(L, mult(hi1, lo2), 1);
    return L_mac(L, mult(lo1, hi2), 1);
}

inline int32_t Mpy_32_16(int16_t hi, int16_t lo, int16_t n)
{
    const int32_t L = L_mult(hi, n);
    return L_mac(L, mult(lo, n), 1);
}

} // namespace VoiceEngine::G729
