#pragma once
// Text key indexed by its first N characters, four levels a character. With
// C = 0 ASCII letters count as small letters, in the digits and in the
// comparison alike; other bytes are taken as they are. A text longer than N
// characters, or one holding a zero byte, cannot be stored: its digits
// would match another key's.
#include "framework/messaging/MemDbsScalarKeys.h"

#include <string>
#include <string_view>

namespace Zeq::Ng {

// Byte-wise comparison, shorter texts before their extensions; with
// bIgnoreCase ASCII capitals are taken as small letters.
int32_t CompareMemDbsText(std::string_view stored, std::string_view key, bool bIgnoreCase);

inline uint32_t FoldAsciiByte(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + 32u : c;
}

template<uint32_t N, int C = 0> class CMemDbsString : public CMemDbsPlainKey<CMemDbsString<N, C>, std::string>
{
public:
    void InitLayout() override { this->SetDefaultLayout(N, 8); }
    uint32_t DigitOf(const std::string& key, int32_t iLevel) const
    {
        const auto uiPos = static_cast<size_t>(this->GetWordIndex(iLevel));
        if (uiPos >= key.size()) {
            return 0;
        }
        const auto c = static_cast<unsigned char>(key[uiPos]);
        return this->WordDigit(C == 0 ? FoldAsciiByte(c) : c, iLevel);
    }
    uint32_t StoredDigitOf(const std::string& stored, int32_t iLevel) const
    {
        return DigitOf(stored, iLevel);
    }
    int32_t CompareStored(const std::string& stored, const std::string& key) const
    {
        return CompareMemDbsText(stored, key, C == 0);
    }
    static bool IsStorable(const std::string& key)
    {
        return key.size() <= N && key.find('\0') == std::string::npos;
    }
    // A text that cannot be stored lies above every stored text with its
    // digits: those are its first N characters, or what comes before a zero.
    static bool IsAboveItsDigits(const std::string& key) { return !IsStorable(key); }
};

} // namespace Zeq::Ng
