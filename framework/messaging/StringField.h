#pragma once
// A text field. Inside the program the text is UTF-8; on the wire it is in
// the system code page, UTF-8 too, and a received text that is not UTF-8 is
// read as Windows-1252: a 4-byte big-endian length L, then L bytes, the characters
// and a terminating 0x00 (L = characters + 1).
#include "framework/messaging/ByteOrder.h"
#include "framework/messaging/EncodableField.h"
#include "framework/messaging/FieldIEMethods.h"

#include <cstring>
#include <string>
#include <string_view>

namespace Zeq::Ng::Messaging {

// Whether every byte of [p, p + uiSize) lies in 0x01..0x7F: text that needs
// no check and holds no 0x00. Eight bytes at a time: a
// byte of 0x00 borrows into its own top bit, a byte from 0x80 has it set.
inline bool IsPlainAscii(const uint8_t* p, size_t uiSize)
{
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kTops = 0x8080808080808080u;
    uint64_t uiBad = 0;
    uint64_t uiWord;
    if (uiSize >= 8) {
        // The first and last eight bytes, overlapping for short text, and
        // the words between them.
        std::memcpy(&uiWord, p, 8);
        uiBad |= (uiWord - kOnes) | uiWord;
        std::memcpy(&uiWord, p + uiSize - 8, 8);
        uiBad |= (uiWord - kOnes) | uiWord;
        if (uiSize > 16) {
            for (size_t i = 8; i + 8 < uiSize; i += 8) {
                std::memcpy(&uiWord, p + i, 8);
                uiBad |= (uiWord - kOnes) | uiWord;
            }
        }
    } else {
        for (size_t i = 0; i < uiSize; ++i) {
            uiBad |= static_cast<uint64_t>(static_cast<uint8_t>(p[i] - 1) | p[i]);
        }
    }
    return (uiBad & kTops) == 0;
}

class CStringFieldElement : public CEncodableField
{
public:
    static constexpr uint32_t kMinWireSize = 5;

    const std::string& Get() const { return m_sValue; }
    void Set(std::string_view sValue) { m_sValue = sValue; }
    void SetString(const char* pszValue) { m_sValue = pszValue != nullptr ? pszValue : ""; }

    bool IsEqual(const CEncodableField& other) const override;
    void Reset() override { m_sValue.clear(); }
    // Plain ASCII text, the common case, is written here; other text is converted.
    [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override
    {
        const auto* pText = reinterpret_cast<const uint8_t*>(m_sValue.data());
        const size_t characters = m_sValue.size();
        if (!IsPlainAscii(pText, characters)) {
            return EncodeConverted(pOut, uiRoom, uiWritten);
        }
        return WriteText(pText, characters, pOut, uiRoom, uiWritten);
    }
    // Fails on a length of 0, a length past the end and a last byte other
    // than 0x00. The text ends at its first 0x00; what follows up to the
    // length is skipped.
    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override
    {
        if (uiLength < 4) {
            return false;
        }
        const uint32_t length = ReadUInt32(pData);
        if (length == 0 || length > uiLength - 4 || pData[4 + length - 1] != 0x00) {
            return false;
        }
        if (IsPlainAscii(pData + 4, length - 1)) {
            // Cheaper than assign, which allows for overlapping text.
            m_sValue.clear();
            m_sValue.append(reinterpret_cast<const char*>(pData + 4), length - 1);
        } else {
            AssignConverted(pData + 4, length);
        }
        uiConsumed = length + 4;
        return true;
    }
    void CopyFrom(const CEncodableField& other) override;
    void AppendTypeName(std::string& sText) const override { sText += "String"; }
    void AppendValueText(int iIndent, std::string& sText) const override;

private:
    // The length, the characters and the terminating 0x00.
    [[nodiscard]] static bool WriteText(
        const uint8_t* pText, size_t characters, uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten)
    {
        if (characters >= UINT32_MAX - 4 || uiRoom < characters + 5) {
            return false;
        }
        const auto length = static_cast<uint32_t>(characters + 1);
        WriteUInt32(pOut, length);
        std::memcpy(pOut + 4, pText, characters);
        pOut[4 + characters] = 0x00;
        uiWritten = length + 4;
        return true;
    }
    [[nodiscard]] bool EncodeConverted(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const;
    // uiLength bytes of wire text, its last one 0x00.
    void AssignConverted(const uint8_t* pText, uint32_t uiLength);

    std::string m_sValue;
};

class CStringField : public TField<CStringFieldElement>
{
public:
    CStringField() = default;
    CStringField(const CStringField&) = default;
    CStringField& operator=(const CStringField&) = default;

    void CopyValue(const CStringField& other) { CopyFrom(other); }
    bool operator==(const char* pszText) const { return pszText != nullptr && Get() == pszText; }
    bool operator!=(const char* pszText) const { return !(*this == pszText); }
};

} // namespace Zeq::Ng::Messaging
