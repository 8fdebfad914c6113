#pragma once
// A byte-string field: a 4-byte big-endian length L, then L bytes.
#include "framework/messaging/EncodableField.h"
#include "framework/messaging/FieldIEMethods.h"

#include <cstdint>
#include <memory>

namespace Zeq::Ng::Messaging {

class CMessage;

class CBinaryFieldElement : public CEncodableField
{
public:
    static constexpr uint32_t kMinWireSize = 4;

    CBinaryFieldElement() = default;
    CBinaryFieldElement(const CBinaryFieldElement&) = delete;
    CBinaryFieldElement& operator=(const CBinaryFieldElement&) = delete;

    // With bCopy the field keeps its own copy (reusing its buffer when large
    // enough); without it the field refers to the caller's bytes, which must
    // stay valid while the value is used. A length of 0 changes only the length.
    void SetData(const uint8_t* pData, uint32_t uiLength, bool bCopy);
    const uint8_t* GetData() const { return m_pData; }
    uint32_t GetLength() const { return m_uiLength; }

    bool IsEqual(const CEncodableField& other) const override;
    void Reset() override { m_uiLength = 0; }
    [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override;
    // The decoded bytes are copied: the field never refers to a receive buffer.
    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override;
    void CopyFrom(const CEncodableField& other) override;
    void AppendTypeName(std::string& sText) const override { sText += "Binary"; }
    void AppendValueText(int iIndent, std::string& sText) const override;

private:
    const uint8_t* m_pData = nullptr;
    uint32_t m_uiLength = 0;
    std::unique_ptr<uint8_t[]> m_pOwned;
    uint32_t m_uiCapacity = 0;
};

class CBinaryField : public TField<CBinaryFieldElement>
{
public:
    CBinaryField() = default;
    CBinaryField(const CBinaryField&) = default;
    CBinaryField& operator=(const CBinaryField&) = default;

    void CopyValue(const CBinaryField& other) { CopyFrom(other); }
    // Stores a copy of the message's encoding.
    void SetMessage(CMessage& message);

    bool NeedsResetOnClear() const override { return true; }
    void ResetOnClear() override { Reset(); }
    // The label, ", ", then "length  L" or "*****".
    void Print(int iIndent, std::string& sText) const override;
};

} // namespace Zeq::Ng::Messaging
