#pragma once
// Zero-terminated UTF-8 text key held in the row, at most N - 1 bytes (a
// longer text cannot be stored). Letters compare without regard to case:
// ASCII letters and the Latin letters of the Windows-1252 code page (À-Þ
// but ×, Š, Œ, Ž, Ÿ) fold to their small letters, character by character,
// so a fold never touches a byte inside another character.
#include "framework/messaging/MemDbsKey.h"

#include <cstring>

namespace Zeq::Ng {

// The byte at uiPos of the text with its character folded to a small letter.
// pszText[uiPos] must lie within the text, before or on its terminator.
uint32_t FoldedTextByte(const char* pszText, uint32_t uiPos);

// Texts compared by their folded bytes; shorter texts before their extensions.
int32_t CompareMemDbsSZ(const char* pszStored, const char* pszKey);

// Reads a text's folded bytes without ever reading behind its terminator,
// whatever order the levels are asked in.
class CMemDbsSZCursor
{
public:
    void Reset() { m_pszText = nullptr; }
    uint32_t ByteAt(const char* pszText, uint32_t uiPos);

private:
    const char* m_pszText = nullptr;
    uint32_t m_uiChecked = 0; // bytes known to lie before the terminator
    bool m_bEnded = false;
};

template<uint32_t N> struct CMemDbsSZStore
{
    char szText[N];
};

template<uint32_t N> class CMemDbsSZ : public CMemDbsTypedKey<CMemDbsSZ<N>, const char*, CMemDbsSZStore<N>>
{
public:
    using TStore = CMemDbsSZStore<N>;
    using TRef = char*; // a buffer of at least N bytes

    void InitLayout() override { this->SetDefaultLayout(N - 1, 8); }
    void BeginWalk() override
    {
        m_search.Reset();
        m_stored.Reset();
    }
    uint32_t DigitOf(const char* pszKey, int32_t iLevel)
    {
        return this->WordDigit(m_search.ByteAt(pszKey, this->GetWordIndex(iLevel)), iLevel);
    }
    uint32_t StoredDigitOf(const TStore& stored, int32_t iLevel)
    {
        return this->WordDigit(m_stored.ByteAt(stored.szText, this->GetWordIndex(iLevel)), iLevel);
    }
    int32_t CompareStored(const TStore& stored, const char* pszKey) const
    {
        return CompareMemDbsSZ(stored.szText, pszKey);
    }
    static void GetKey(char* pszOut, const TStore& stored)
    {
        std::memcpy(pszOut, stored.szText, std::strlen(stored.szText) + 1);
    }
    // Leaves the caller's pointer on the row's text, valid while the row lives.
    static void CopyKey(const char*& pszOut, const TStore& stored) { pszOut = stored.szText; }
    static void AssignStored(TStore& stored, const char* pszKey)
    {
        std::memcpy(stored.szText, pszKey, std::strlen(pszKey) + 1);
    }
    static bool IsStorable(const char* pszKey) { return pszKey != nullptr && ::strnlen(pszKey, N) < N; }
    // A text longer than its N - 1 digit bytes lies above every stored text
    // with its digits; no text compares like the empty one.
    static bool IsAboveItsDigits(const char* pszKey) { return pszKey != nullptr && ::strnlen(pszKey, N) >= N; }

private:
    CMemDbsSZCursor m_search;
    CMemDbsSZCursor m_stored;
};

} // namespace Zeq::Ng
