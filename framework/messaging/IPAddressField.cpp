/*
 * Holds an IPv4 address as text, as a host-order number or as both, with one flag per form that
 * tells whether it is current. Each setter makes its own form valid and the other stale; a read
 * derives the missing form and caches it. Const getters therefore write to mutable members, and
 * concurrent readers need outside locking. Encoding, comparison and the network-order form all go
 * through GetNumber.
 */
#include "framework/messaging/IPAddressField.h"

#include "framework/messaging/ByteOrder.h"
#include "framework/messaging/CodecText.h"

#include <arpa/inet.h>

namespace Zeq::Ng::Messaging {

void CIPAddressFieldElement::SetText(std::string_view sText)
{
    m_sText = sText;
    m_bTextValid = true;
    m_bNumberValid = false;
}

void CIPAddressFieldElement::SetNumber(uint32_t uiNumber)
{
    m_uiNumber = uiNumber;
    m_bNumberValid = true;
    m_bTextValid = false;
}

void CIPAddressFieldElement::DeriveNumber() const
{
    // With neither form set, both flags stay false and GetNumber returns 0.
    if (m_bNumberValid || !m_bTextValid) {
        return;
    }
    // inet_addr gives INADDR_NONE, 255.255.255.255, for a text that is no address.
    m_uiNumber = ntohl(::inet_addr(m_sText.c_str()));
    m_bNumberValid = true;
}

std::string CIPAddressFieldElement::GetText() const
{
    if (!m_bTextValid) {
        if (!m_bNumberValid) {
            return "0.0.0.0";
        }
        // The number 0xC0A80001 gives 192.168.0.1. A text that was set is never rewritten: "10.1"
        // is returned as it stands, though its number is that of 10.0.0.1.
        m_sText = Format("%u.%u.%u.%u", m_uiNumber >> 24, (m_uiNumber >> 16) & 0xFF, (m_uiNumber >> 8) & 0xFF,
            m_uiNumber & 0xFF);
        m_bTextValid = true;
    }
    return m_sText;
}

uint32_t CIPAddressFieldElement::GetNumber() const
{
    DeriveNumber();
    return m_bNumberValid ? m_uiNumber : 0;
}

uint32_t CIPAddressFieldElement::GetNetworkOrder() const
{
    return htonl(GetNumber());
}

bool CIPAddressFieldElement::IsEqual(const CEncodableField& other) const
{
    // Compares the addresses, not their spelling, so an unset field equals 0.0.0.0.
    return GetNumber() == static_cast<const CIPAddressFieldElement&>(other).GetNumber();
}

void CIPAddressFieldElement::Reset()
{
    m_bTextValid = false;
    m_bNumberValid = false;
}

bool CIPAddressFieldElement::Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const
{
    if (uiRoom < kMinWireSize) {
        return false;
    }
    WriteUInt32(pOut, GetNumber());
    uiWritten = kMinWireSize;
    return true;
}

bool CIPAddressFieldElement::Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed)
{
    if (uiLength < kMinWireSize) {
        return false;
    }
    SetNumber(ReadUInt32(pData));
    uiConsumed = kMinWireSize;
    return true;
}

void CIPAddressFieldElement::CopyFrom(const CEncodableField& other)
{
    const auto& theirs = static_cast<const CIPAddressFieldElement&>(other);
    // Both forms are copied with their flags, so a text keeps its original spelling.
    m_sText = theirs.m_sText;
    m_bTextValid = theirs.m_bTextValid;
    m_uiNumber = theirs.m_uiNumber;
    m_bNumberValid = theirs.m_bNumberValid;
}

} // namespace Zeq::Ng::Messaging
