#pragma once
// Key types of single numbers and addresses. Signed types invert their top
// bit in the digits so that negative values come first.
#include "framework/messaging/MemDbsKey.h"

#include <concepts>
#include <cstdint>

namespace Zeq::Ng {

// A key whose value is stored, handed out and copied as it is.
template<class TDerived, class T> class CMemDbsPlainKey : public CMemDbsTypedKey<TDerived, T>
{
public:
    using TRef = T&;

    int32_t CompareStored(const T& stored, const T& key) const { return CompareValues(stored, key); }
    static void GetKey(TRef out, const T& stored) { out = stored; }
    static void CopyKey(T& out, const T& stored) { out = stored; }
    static void AssignStored(T& stored, const T& key) { stored = key; }
    // Equal values: a cheap test that implies CompareStored gives 0.
    static bool IsSameValue(const T& stored, const T& key) requires std::equality_comparable<T>
    {
        return stored == key;
    }
    static bool IsStorable(const T&) { return true; }
    static bool IsAboveItsDigits(const T&) { return false; }
};

// One 32-bit word; uiFlip is XORed into the word before its digits are cut.
template<class TDerived, class T, uint32_t uiFlip>
class CMemDbsWord32Key : public CMemDbsPlainKey<TDerived, T>
{
public:
    void InitLayout() override { this->SetDefaultLayout(1, 32); }
    uint32_t DigitOf(T key, int32_t iLevel) const
    {
        return this->WordDigit(static_cast<uint32_t>(key) ^ uiFlip, iLevel);
    }
    uint32_t StoredDigitOf(T stored, int32_t iLevel) const { return DigitOf(stored, iLevel); }
};

// Two 32-bit words, the high one first.
template<class TDerived, class T, uint32_t uiFlip>
class CMemDbsWord64Key : public CMemDbsPlainKey<TDerived, T>
{
public:
    void InitLayout() override { this->SetDefaultLayout(2, 32); }
    uint32_t DigitOf(T key, int32_t iLevel) const
    {
        const auto uiValue = static_cast<uint64_t>(key);
        const uint32_t uiWord = this->GetWordIndex(iLevel) == 0
            ? static_cast<uint32_t>(uiValue >> 32) ^ uiFlip
            : static_cast<uint32_t>(uiValue);
        return this->WordDigit(uiWord, iLevel);
    }
    uint32_t StoredDigitOf(T stored, int32_t iLevel) const { return DigitOf(stored, iLevel); }
};

class CMemDbsDWORD : public CMemDbsWord32Key<CMemDbsDWORD, uint32_t, 0>
{
};

class CMemDbsUInt : public CMemDbsWord32Key<CMemDbsUInt, uint32_t, 0>
{
};

class CMemDbsInt : public CMemDbsWord32Key<CMemDbsInt, int32_t, 0x80000000u>
{
};

class CMemDbsUInt64 : public CMemDbsWord64Key<CMemDbsUInt64, uint64_t, 0>
{
};

class CMemDbsInt64 : public CMemDbsWord64Key<CMemDbsInt64, int64_t, 0x80000000u>
{
};

// An address, ordered as a number: one 32-bit word per four bytes of a pointer.
class CMemDbsPtr : public CMemDbsPlainKey<CMemDbsPtr, void*>
{
public:
    static constexpr int32_t kWords = sizeof(void*) / sizeof(uint32_t);

    void InitLayout() override { SetDefaultLayout(kWords, 32); }
    uint32_t DigitOf(const void* pKey, int32_t iLevel) const
    {
        const auto uiAddress = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pKey));
        const int32_t iShift = (kWords - 1 - GetWordIndex(iLevel)) * 32;
        return WordDigit(static_cast<uint32_t>(uiAddress >> iShift), iLevel);
    }
    uint32_t StoredDigitOf(const void* pStored, int32_t iLevel) const { return DigitOf(pStored, iLevel); }
    int32_t CompareStored(const void* pStored, const void* pKey) const
    {
        return CompareValues(reinterpret_cast<uintptr_t>(pStored), reinterpret_cast<uintptr_t>(pKey));
    }
};

} // namespace Zeq::Ng
