/*
 * Orders fixed arrays of unsigned words in two matching ways: the layout tables turn a level into
 * a word and a two-bit digit for the index's walk, and a loop over the words compares whole keys.
 */
#pragma once
// Key of N 32-bit words, word 0 first; the first unequal word decides.
#include "framework/messaging/MemDbsScalarKeys.h"

namespace Zeq::Ng {

template<uint32_t N> struct CMemDbsMWData
{
    uint32_t auiWord[N] = {};
};

template<uint32_t N> class CMemDbsMW : public CMemDbsPlainKey<CMemDbsMW<N>, CMemDbsMWData<N>>
{
public:
    using TData = CMemDbsMWData<N>;

    // Sixteen levels a word: N = 3 gives 48.
    void InitLayout() override { this->SetDefaultLayout(N, 32); }
    uint32_t DigitOf(const TData& key, int32_t iLevel) const
    {
        return this->WordDigit(key.auiWord[this->GetWordIndex(iLevel)], iLevel);
    }
    uint32_t StoredDigitOf(const TData& stored, int32_t iLevel) const { return DigitOf(stored, iLevel); }
    int32_t CompareStored(const TData& stored, const TData& key) const
    {
        for (uint32_t i = 0; i < N; ++i) {
            if (stored.auiWord[i] != key.auiWord[i]) {
                return stored.auiWord[i] < key.auiWord[i] ? -1 : 1;
            }
        }
        return 0;
    }
};

} // namespace Zeq::Ng
