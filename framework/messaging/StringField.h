#pragma once
// A text field. Inside the program the text is UTF-8; on the wire it is
// Windows-1252: a 4-byte big-endian length L, then L bytes, the characters
// and a terminating 0x00 (L = characters + 1).
#include "framework/messaging/EncodableField.h"
#include "framework/messaging/FieldIEMethods.h"

#include <string>
#include <string_view>

namespace Zeq::Ng::Messaging {

class CStringFieldElement : public CEncodableField
{
public:
    static constexpr uint32_t kMinWireSize = 5;

    const std::string& Get() const { return m_sValue; }
    void Set(std::string_view sValue) { m_sValue = sValue; }
    void SetString(const char* pszValue) { m_sValue = pszValue != nullptr ? pszValue : ""; }

    bool IsEqual(const CEncodableField& other) const override;
    void Reset() override { m_sValue.clear(); }
    [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override;
    // Fails on a length of 0, a length past the end, a last byte other than
    // 0x00, and on characters after an inner 0x00 (they would be lost).
    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override;
    void CopyFrom(const CEncodableField& other) override;
    void AppendTypeName(std::string& sText) const override { sText += "String"; }
    void AppendValueText(int iIndent, std::string& sText) const override;

private:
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
