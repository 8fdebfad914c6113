/*
 * Handles text that the inline Encode and Decode do not finish themselves: when IsPlainAscii
 * rejects it, they call EncodeConverted or AssignConverted, which translate between the stored
 * UTF-8 and the wire text.
 */
#include "framework/messaging/StringField.h"

#include "framework/messaging/ByteOrder.h"
#include "platform/TextCodec.h"

#include <cstring>

namespace Zeq::Ng::Messaging {

bool CStringFieldElement::IsEqual(const CEncodableField& other) const
{
    return m_sValue == static_cast<const CStringFieldElement&>(other).m_sValue;
}

bool CStringFieldElement::EncodeConverted(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const
{
    const std::string wire = Zeq::Platform::Utf8ToAnsi(m_sValue);
    // A character 0x00 inside the text would end it early for the receiver.
    const void* pNul = std::memchr(wire.data(), 0, wire.size());
    // For wire text of a, b, 0x00, c this keeps 2 characters, and WriteText then stores length 3.
    const size_t characters
        = pNul == nullptr ? wire.size() : static_cast<size_t>(static_cast<const char*>(pNul) - wire.data());
    return WriteText(reinterpret_cast<const uint8_t*>(wire.data()), characters, pOut, uiRoom, uiWritten);
}

void CStringFieldElement::AssignConverted(const uint8_t* pText, uint32_t uiLength)
{
    // The search cannot come back null: Decode has already checked that the last of the uiLength
    // bytes is 0x00.
    const auto* pEnd = static_cast<const uint8_t*>(std::memchr(pText, 0, uiLength));
    Zeq::Platform::AssignAnsiAsUtf8(
        m_sValue, std::string_view(reinterpret_cast<const char*>(pText), static_cast<size_t>(pEnd - pText)));
}

void CStringFieldElement::CopyFrom(const CEncodableField& other)
{
    m_sValue = static_cast<const CStringFieldElement&>(other).m_sValue;
}

void CStringFieldElement::AppendValueText(int, std::string& sText) const
{
    sText += '"';
    sText += m_sValue;
    sText += '"';
}

} // namespace Zeq::Ng::Messaging
