#pragma once
// Text key indexed by its first N characters, four levels a character. With
// C = 0 ASCII letters count as small letters, in the digits and in the
// comparison alike; other bytes are taken as they are. A text longer than N
// characters, or one holding a zero byte, cannot be stored: its digits
// would match another key's.
#include "framework/messaging/MemDbsScalarKeys.h"

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace Zeq::Ng {

// Byte-wise comparison, shorter texts before their extensions; with
// bIgnoreCase ASCII capitals are taken as small letters.
int32_t CompareMemDbsText(std::string_view stored, std::string_view key, bool bIgnoreCase);

// out = text, through the library's copy: inlined, the copy of a short text
// of unknown length becomes a slow string instruction.
void ReplaceMemDbsText(std::string& out, std::string_view text);

// out = text. A walk hands each key out into the caller's key, mostly one
// as long as the last: that is overwritten a word at a time in place.
inline void AssignMemDbsText(std::string& out, std::string_view text)
{
    const size_t n = text.size();
    if (n < 8 || n != out.size()) {
        ReplaceMemDbsText(out, text);
        return;
    }
    char* pOut = out.data();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::memcpy(pOut + i, text.data() + i, 8);
    }
    if (i < n) {
        // The last word overlaps the one before.
        std::memcpy(pOut + n - 8, text.data() + n - 8, 8);
    }
}

// Equal bytes, compared eight at a time. A walk compares the text it has
// just written into the caller's key: loads no wider than the copy's own
// stores are served from them without a stall, where wider ones wait.
inline bool IsSameMemDbsText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    size_t i = 0;
    for (; i + 8 <= a.size(); i += 8) {
        uint64_t uiA;
        uint64_t uiB;
        std::memcpy(&uiA, a.data() + i, 8);
        std::memcpy(&uiB, b.data() + i, 8);
        if (uiA != uiB) {
            return false;
        }
    }
    for (; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

inline uint32_t FoldAsciiByte(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + 32u : c;
}

// A stored text of at most N bytes held in the row itself: reading a row's
// key then needs no other memory.
template<uint32_t N> struct CMemDbsInlineText
{
    static_assert(N <= 255, "the length is one byte");
    uint8_t uiSize = 0;
    char szText[N];

    std::string_view View() const { return {szText, uiSize}; }
};

// Texts of up to this many bytes are stored in the row; longer key types
// keep a std::string, so that a row does not grow by their full length.
inline constexpr uint32_t kMemDbsInlineTextLimit = 64;

template<uint32_t N, int C = 0>
class CMemDbsString
    : public CMemDbsTypedKey<CMemDbsString<N, C>, std::string,
          std::conditional_t<(N <= kMemDbsInlineTextLimit), CMemDbsInlineText<N>, std::string>>
{
public:
    using TStored = std::conditional_t<(N <= kMemDbsInlineTextLimit), CMemDbsInlineText<N>, std::string>;
    using TRef = std::string&;

    void InitLayout() override { this->SetDefaultLayout(N, 8); }
    uint32_t DigitOf(std::string_view key, int32_t iLevel) const
    {
        const auto uiPos = static_cast<size_t>(this->GetWordIndex(iLevel));
        if (uiPos >= key.size()) {
            return 0;
        }
        const auto c = static_cast<unsigned char>(key[uiPos]);
        return this->WordDigit(C == 0 ? FoldAsciiByte(c) : c, iLevel);
    }
    uint32_t StoredDigitOf(const TStored& stored, int32_t iLevel) const
    {
        return DigitOf(TextOf(stored), iLevel);
    }
    int32_t CompareStored(const TStored& stored, const std::string& key) const
    {
        return CompareMemDbsText(TextOf(stored), key, C == 0);
    }
    static void GetKey(TRef out, const TStored& stored) { AssignMemDbsText(out, TextOf(stored)); }
    static void CopyKey(std::string& out, const TStored& stored) { AssignMemDbsText(out, TextOf(stored)); }
    static void AssignStored(TStored& stored, const std::string& key)
    {
        if constexpr (std::is_same_v<TStored, std::string>) {
            stored = key;
        } else {
            // Storable keys only: at most N bytes.
            stored.uiSize = static_cast<uint8_t>(key.size());
            std::memcpy(stored.szText, key.data(), key.size());
        }
    }
    // Equal texts: a cheap test that implies CompareStored gives 0.
    static bool IsSameValue(const TStored& stored, const std::string& key)
    {
        return IsSameMemDbsText(TextOf(stored), key);
    }
    static bool IsStorable(const std::string& key)
    {
        return key.size() <= N && key.find('\0') == std::string::npos;
    }
    // A text that cannot be stored lies above every stored text with its
    // digits: those are its first N characters, or what comes before a zero.
    static bool IsAboveItsDigits(const std::string& key) { return !IsStorable(key); }

private:
    static std::string_view TextOf(const TStored& stored)
    {
        if constexpr (std::is_same_v<TStored, std::string>) {
            return stored;
        } else {
            return stored.View();
        }
    }
};

} // namespace Zeq::Ng
