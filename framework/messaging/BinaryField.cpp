/*
 * Holds a byte string either in a buffer of its own or as a pointer to the caller's bytes, and
 * moves it to and from the wire. SetData is the one place that changes pointer, buffer and
 * capacity; Decode, CopyFrom and SetMessage go through it with a copy, so the field does not
 * depend on their source afterwards.
 */
#include "framework/messaging/BinaryField.h"

#include "framework/messaging/ByteOrder.h"
#include "framework/messaging/CodecText.h"
#include "framework/messaging/Message.h"

#include <cstring>

namespace Zeq::Ng::Messaging {

void CBinaryFieldElement::SetData(const uint8_t* pData, uint32_t uiLength, bool bCopy)
{
    if (uiLength == 0) {
        m_uiLength = 0;
        return;
    }
    if (bCopy) {
        if (m_uiCapacity < uiLength) {
            m_pOwned = std::make_unique<uint8_t[]>(uiLength);
            m_uiCapacity = uiLength;
        }
        // The source may lie in our own buffer.
        std::memmove(m_pOwned.get(), pData, uiLength);
        m_pData = m_pOwned.get();
    } else {
        // The capacity falls to 0 with the buffer, so a later copy allocates again instead of
        // writing through a null pointer.
        m_pOwned.reset();
        m_uiCapacity = 0;
        m_pData = pData;
    }
    m_uiLength = uiLength;
}

bool CBinaryFieldElement::IsEqual(const CEncodableField& other) const
{
    const auto& theirs = static_cast<const CBinaryFieldElement&>(other);
    return m_uiLength == theirs.m_uiLength
        && (m_uiLength == 0 || std::memcmp(m_pData, theirs.m_pData, m_uiLength) == 0);
}

bool CBinaryFieldElement::Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const
{
    // Testing for 4 first keeps uiRoom - 4 from wrapping. Three bytes need a room of 7: with 6, 2
    // < 3 fails before anything is written.
    if (uiRoom < 4 || uiRoom - 4 < m_uiLength) {
        return false;
    }
    WriteUInt32(pOut, m_uiLength);
    if (m_uiLength > 0) {
        std::memcpy(pOut + 4, m_pData, m_uiLength);
    }
    uiWritten = m_uiLength + 4;
    return true;
}

bool CBinaryFieldElement::Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed)
{
    if (uiLength < 4) {
        return false;
    }
    const uint32_t length = ReadUInt32(pData);
    // Comparing with uiLength - 4 avoids the sum length + 4, which would wrap to 3 for a length of
    // 0xFFFFFFFF.
    if (length > uiLength - 4) {
        return false;
    }
    SetData(pData + 4, length, true);
    uiConsumed = length + 4;
    return true;
}

void CBinaryFieldElement::CopyFrom(const CEncodableField& other)
{
    const auto& theirs = static_cast<const CBinaryFieldElement&>(other);
    if (&theirs != this) {
        SetData(theirs.m_pData, theirs.m_uiLength, true);
    }
}

void CBinaryFieldElement::AppendValueText(int, std::string& sText) const
{
    AppendFormat(sText, "length  %u", m_uiLength);
}

void CBinaryField::SetMessage(CMessage& message)
{
    message.Encode();
    // The encoding is the tail of the total: with 120 bytes in total and 100 encoded, the copy
    // starts at offset 20.
    SetData(message.GetEncodedData() + message.GetTotalLength() - message.GetEncodedLength(),
        message.GetEncodedLength(), true);
}

void CBinaryField::Print(int iIndent, std::string& sText) const
{
    AppendIndent(sText, iIndent);
    AppendLabel(sText);
    sText += ", ";
    if (IsSecret()) {
        sText += "*****";
    } else {
        AppendValueText(iIndent, sText);
    }
    sText += '\n';
}

} // namespace Zeq::Ng::Messaging
