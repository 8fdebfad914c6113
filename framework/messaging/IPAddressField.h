#pragma once
// An IPv4 address field: 4 bytes, the octets in order. The address is kept as
// the text it was set from, as a number (first octet most significant) and in
// network byte order; a form is derived from a valid one when read.
#include "framework/messaging/EncodableField.h"
#include "framework/messaging/FieldIEMethods.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Zeq::Ng::Messaging {

class CIPAddressFieldElement : public CEncodableField
{
public:
    static constexpr uint32_t kMinWireSize = 4;

    // Parsed as inet_addr does (one to four parts, decimal, octal or hex); a
    // text that is no address reads as 255.255.255.255.
    void SetText(std::string_view sText);
    void SetNumber(uint32_t uiNumber);
    // "0.0.0.0" while no address is set; otherwise the text as set, or the
    // dotted form of a number.
    std::string GetText() const;
    uint32_t GetNumber() const;
    // The four octets in memory order, as a socket address holds them.
    uint32_t GetNetworkOrder() const;

    bool IsEqual(const CEncodableField& other) const override;
    void Reset() override;
    [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override;
    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override;
    void CopyFrom(const CEncodableField& other) override;
    void AppendTypeName(std::string& sText) const override { sText += "IPAddress"; }
    void AppendValueText(int, std::string& sText) const override { sText += GetText(); }

private:
    void DeriveNumber() const;

    mutable std::string m_sText;
    mutable bool m_bTextValid = false;
    mutable uint32_t m_uiNumber = 0;
    mutable bool m_bNumberValid = false;
};

using CIPAddressField = TField<CIPAddressFieldElement>;

} // namespace Zeq::Ng::Messaging
