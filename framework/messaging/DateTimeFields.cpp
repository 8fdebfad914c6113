/*
 * Converts dates and times between int32_t parts, wire bytes and printed text. The date-time class
 * holds no numbers of its own: it runs its date part, then its time part, and adds up their byte
 * counts. Encode and Decode check the room or length before they touch the buffer and set the byte
 * count only on success. IsEqual and CopyFrom cast the other value without a check, so both sides
 * must be of the same class.
 */
#include "framework/messaging/DateTimeFields.h"

#include "framework/messaging/ByteOrder.h"
#include "framework/messaging/CodecText.h"

namespace Zeq::Ng::Messaging {

void CDateFieldElement::Set(int32_t iYear, int32_t iMonth, int32_t iDay)
{
    m_iYear = iYear;
    m_iMonth = iMonth;
    m_iDay = iDay;
}

bool CDateFieldElement::IsEqual(const CEncodableField& other) const
{
    const auto& theirs = static_cast<const CDateFieldElement&>(other);
    return m_iYear == theirs.m_iYear && m_iMonth == theirs.m_iMonth && m_iDay == theirs.m_iDay;
}

bool CDateFieldElement::Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const
{
    if (uiRoom < kMinWireSize) {
        return false;
    }
    // Only the low 16 bits of the year and the low 8 bits of month and day travel. 2024-03-15
    // becomes 07 E8 03 0F, while a year of 65537 would arrive as 1.
    WriteUInt16(pOut, static_cast<uint16_t>(m_iYear));
    pOut[2] = static_cast<uint8_t>(m_iMonth);
    pOut[3] = static_cast<uint8_t>(m_iDay);
    uiWritten = kMinWireSize;
    return true;
}

bool CDateFieldElement::Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed)
{
    if (uiLength < kMinWireSize) {
        return false;
    }
    // The bytes are widened without a sign, so a decoded year lies in 0..65535 and month and day
    // in 0..255.
    Set(ReadUInt16(pData), pData[2], pData[3]);
    uiConsumed = kMinWireSize;
    return true;
}

void CDateFieldElement::CopyFrom(const CEncodableField& other)
{
    const auto& theirs = static_cast<const CDateFieldElement&>(other);
    Set(theirs.m_iYear, theirs.m_iMonth, theirs.m_iDay);
}

void CDateFieldElement::AppendValueText(int, std::string& sText) const
{
    // The precision pads with zeros and cuts nothing off: year 5, month 3, day 1 gives 0005-03-01.
    AppendFormat(sText, "%.4d-%.2d-%.2d", m_iYear, m_iMonth, m_iDay);
}

void CTimeFieldElement::Set(int32_t iHour, int32_t iMinute, int32_t iSecond)
{
    m_iHour = iHour;
    m_iMinute = iMinute;
    m_iSecond = iSecond;
}

bool CTimeFieldElement::IsEqual(const CEncodableField& other) const
{
    const auto& theirs = static_cast<const CTimeFieldElement&>(other);
    return m_iHour == theirs.m_iHour && m_iMinute == theirs.m_iMinute && m_iSecond == theirs.m_iSecond;
}

bool CTimeFieldElement::Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const
{
    if (uiRoom < kMinWireSize) {
        return false;
    }
    // One byte per part again: 23:59:08 becomes 17 3B 08.
    pOut[0] = static_cast<uint8_t>(m_iHour);
    pOut[1] = static_cast<uint8_t>(m_iMinute);
    pOut[2] = static_cast<uint8_t>(m_iSecond);
    uiWritten = kMinWireSize;
    return true;
}

bool CTimeFieldElement::Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed)
{
    if (uiLength < kMinWireSize) {
        return false;
    }
    Set(pData[0], pData[1], pData[2]);
    uiConsumed = kMinWireSize;
    return true;
}

void CTimeFieldElement::CopyFrom(const CEncodableField& other)
{
    const auto& theirs = static_cast<const CTimeFieldElement&>(other);
    Set(theirs.m_iHour, theirs.m_iMinute, theirs.m_iSecond);
}

void CTimeFieldElement::AppendValueText(int, std::string& sText) const
{
    AppendFormat(sText, "%.2d:%.2d:%.2d", m_iHour, m_iMinute, m_iSecond);
}

bool CDateTimeFieldElement::IsEqual(const CEncodableField& other) const
{
    const auto& theirs = static_cast<const CDateTimeFieldElement&>(other);
    return m_date.IsEqual(theirs.m_date) && m_time.IsEqual(theirs.m_time);
}

void CDateTimeFieldElement::Reset()
{
    m_date.Reset();
    m_time.Reset();
}

bool CDateTimeFieldElement::Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const
{
    uint32_t date = 0;
    uint32_t time = 0;
    // The full 7 bytes are checked first, so a buffer with room for the date alone, say 5 bytes,
    // is refused before anything is written. The time then starts where the date ended, at offset
    // 4.
    if (uiRoom < kMinWireSize || !m_date.Encode(pOut, uiRoom, date)
        || !m_time.Encode(pOut + date, uiRoom - date, time)) {
        return false;
    }
    uiWritten = date + time;
    return true;
}

bool CDateTimeFieldElement::Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed)
{
    uint32_t date = 0;
    uint32_t time = 0;
    // Fewer than 7 bytes fail before m_date is set, so a short input leaves both parts as they
    // were. Bytes after the seventh stay with the caller, as uiConsumed tells.
    if (uiLength < kMinWireSize || !m_date.Decode(pData, uiLength, date)
        || !m_time.Decode(pData + date, uiLength - date, time)) {
        return false;
    }
    uiConsumed = date + time;
    return true;
}

void CDateTimeFieldElement::CopyFrom(const CEncodableField& other)
{
    const auto& theirs = static_cast<const CDateTimeFieldElement&>(other);
    m_date.CopyFrom(theirs.m_date);
    m_time.CopyFrom(theirs.m_time);
}

void CDateTimeFieldElement::AppendValueText(int iIndent, std::string& sText) const
{
    // Gives for example "2024-03-15 23:59:08"; both parts ignore the indent.
    m_date.AppendValueText(iIndent, sText);
    sText += ' ';
    m_time.AppendValueText(iIndent, sText);
}

} // namespace Zeq::Ng::Messaging
