#pragma once
// Key descriptors of the in-memory tables. The radix index never looks at a
// key's type: it asks the descriptor for the number of levels, the fan-out
// of each level, the digit a key takes at a level, and which of two keys is
// the greater. Digit order is key order, so a walk in ascending digits meets
// the keys in ascending order. A descriptor holds per-walk state and serves
// one table operation at a time.
#include <cstdint>
#include <memory>

namespace Zeq::Ng {

class CMemDbsDupSequence;

class CMemDbsKey
{
public:
    CMemDbsKey() = default;
    virtual ~CMemDbsKey();
    CMemDbsKey(const CMemDbsKey&) = delete;
    CMemDbsKey& operator=(const CMemDbsKey&) = delete;

    // Lays the descriptor out with the key type's default layout.
    virtual void InitLayout() = 0;

    // Builds the layout tables from a description: the level count, then per
    // key word its index, its width in bits and the bits of each of its
    // levels, taken from the top of the word down. Returns the entries read.
    virtual int32_t SetLayout(const int32_t* piDescription);

    virtual int32_t GetLevelCount() const { return m_iLevelCount; }
    virtual int32_t GetFanOut(int32_t iLevel) const { return m_piFanOut[iLevel]; }

    // Resets the per-walk state; called first in every walk through the index.
    virtual void BeginWalk() { }

    // pKey points to a key value of the key type, pStored to a row's stored
    // key. Compare gives <0, 0 or >0 as the stored key is below, equal to or
    // above the key.
    virtual uint32_t GetDigit(const void* pKey, int32_t iLevel) = 0;
    virtual uint32_t GetStoredDigit(const void* pStored, int32_t iLevel) = 0;
    virtual int32_t Compare(const void* pStored, const void* pKey) = 0;

    // The sequence state of a descriptor that admits duplicate keys.
    virtual CMemDbsDupSequence* GetDupSequence() { return nullptr; }

    // n words of iBitsPerWord bits, two bits per level: four children a node.
    void SetDefaultLayout(int32_t iWords, int32_t iBitsPerWord);

    // Levels of the key itself, without a duplicate sequence.
    int32_t GetBaseLevelCount() const { return m_iLevelCount; }

    int32_t GetWordIndex(int32_t iLevel) const { return m_piWord[iLevel]; }
    uint32_t WordDigit(uint32_t uiWord, int32_t iLevel) const
    {
        return (uiWord & m_puiMask[iLevel]) >> m_piShift[iLevel];
    }

protected:
    // Level count and fan-outs of a key made of two parts.
    void SetJoinedLayout(const CMemDbsKey& first, const CMemDbsKey& second);

    std::unique_ptr<uint32_t[]> m_puiMask;
    std::unique_ptr<int32_t[]> m_piShift;
    std::unique_ptr<int32_t[]> m_piWord;
    int32_t m_iLevelCount = 0;
    std::unique_ptr<int32_t[]> m_piFanOut;
};

// Base of the concrete key types: the index's type-erased calls go to the
// derived type's DigitOf, StoredDigitOf and CompareStored, which composite
// keys call directly on their parts.
template<class TDerived, class TKeyValue, class TKeyStored = TKeyValue>
class CMemDbsTypedKey : public CMemDbsKey
{
public:
    using TValue = TKeyValue;
    using TStored = TKeyStored;

    uint32_t GetDigit(const void* pKey, int32_t iLevel) override
    {
        return Self().DigitOf(*static_cast<const TValue*>(pKey), iLevel);
    }
    uint32_t GetStoredDigit(const void* pStored, int32_t iLevel) override
    {
        return Self().StoredDigitOf(*static_cast<const TStored*>(pStored), iLevel);
    }
    int32_t Compare(const void* pStored, const void* pKey) override
    {
        return Self().CompareStored(*static_cast<const TStored*>(pStored), *static_cast<const TValue*>(pKey));
    }

private:
    TDerived& Self() { return static_cast<TDerived&>(*this); }
};

template<class T> inline int32_t CompareValues(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace Zeq::Ng
