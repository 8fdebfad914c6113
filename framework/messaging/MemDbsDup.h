#pragma once
// Wrapper that lets a table hold several rows of one key: the 16 digits of a
// 32-bit sequence number follow the key's own digits. The rows of a key
// carry the numbers 0 to n - 1; the table and the index keep them dense.
#include "framework/messaging/MemDbsScalarKeys.h"

namespace Zeq::Ng {

class CMemDbsDupSequence
{
public:
    // As a search sequence: behind every row of a key.
    static constexpr uint32_t kBehindAll = 0xFFFFFFFF;

    CMemDbsDupSequence() { m_descriptor.InitLayout(); }

    int32_t GetLevelCount() const { return m_descriptor.GetLevelCount(); }
    int32_t GetFanOut(int32_t iLevel) const { return m_descriptor.GetFanOut(iLevel); }
    uint32_t SearchDigit(int32_t iLevel) const { return m_descriptor.DigitOf(uiSearchSequence, iLevel); }
    uint32_t StoredDigit(int32_t iLevel) const { return m_descriptor.DigitOf(uiStoredSequence, iLevel); }

    uint32_t uiSearchSequence = 0; // set by the table before each operation
    uint32_t uiStoredSequence = 0; // set by the index before it reads a row's sequence digits

private:
    CMemDbsDWORD m_descriptor;
};

template<class K> class CMemDbsDup : public K
{
public:
    int32_t GetLevelCount() const override { return this->GetBaseLevelCount() + m_sequence.GetLevelCount(); }
    int32_t GetFanOut(int32_t iLevel) const override
    {
        const int32_t iBase = this->GetBaseLevelCount();
        return iLevel < iBase ? K::GetFanOut(iLevel) : m_sequence.GetFanOut(iLevel - iBase);
    }
    uint32_t GetDigit(const void* pKey, int32_t iLevel) override
    {
        const int32_t iBase = this->GetBaseLevelCount();
        return iLevel < iBase ? K::GetDigit(pKey, iLevel) : m_sequence.SearchDigit(iLevel - iBase);
    }
    uint32_t GetStoredDigit(const void* pStored, int32_t iLevel) override
    {
        const int32_t iBase = this->GetBaseLevelCount();
        return iLevel < iBase ? K::GetStoredDigit(pStored, iLevel) : m_sequence.StoredDigit(iLevel - iBase);
    }
    CMemDbsDupSequence* GetDupSequence() override { return &m_sequence; }

private:
    CMemDbsDupSequence m_sequence;
};

} // namespace Zeq::Ng
