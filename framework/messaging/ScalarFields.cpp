/*
 * Moves boolean and decimal values between fields and wire bytes. A decimal field holds a number,
 * a mantissa and a scale that must change together: Set derives the mantissa from the number,
 * Decode derives the number from the mantissa, and both scale through PowerOfTen. Encode sends
 * mantissa and scale only, so a receiver gets the rounded number.
 */
#include "framework/messaging/ScalarFields.h"

#include "framework/messaging/CodecText.h"

#include <cmath>

namespace Zeq::Ng::Messaging {
namespace {

// 10^scale, exact while it fits in 64 bits.
double PowerOfTen(uint32_t uiScale)
{
    // 10^19 still fits in 64 bits and 10^20 does not, so larger scales go to pow, which yields
    // infinity above 308.
    if (uiScale > 19) {
        return std::pow(10.0, static_cast<double>(uiScale));
    }
    uint64_t power = 1;
    for (uint32_t i = 0; i < uiScale; ++i) {
        power *= 10;
    }
    return static_cast<double>(power);
}

} // namespace

bool CBoolFieldElement::IsEqual(const CEncodableField& other) const
{
    return m_bValue == static_cast<const CBoolFieldElement&>(other).m_bValue;
}

bool CBoolFieldElement::Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const
{
    if (uiRoom < 1) {
        return false;
    }
    pOut[0] = m_bValue ? 0x01 : 0x00;
    uiWritten = 1;
    return true;
}

bool CBoolFieldElement::Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed)
{
    if (uiLength < 1) {
        return false;
    }
    m_bValue = pData[0] == 0x01;
    uiConsumed = 1;
    return true;
}

void CBoolFieldElement::CopyFrom(const CEncodableField& other)
{
    m_bValue = static_cast<const CBoolFieldElement&>(other).m_bValue;
}

void CDecimalFieldElement::Set(double dNumber, uint32_t uiScale)
{
    m_dNumber = dNumber;
    m_uiScale = uiScale;
    const double scaled = dNumber * PowerOfTen(uiScale);
    // Shifting by a half before truncation does the rounding: 1.25 at scale 1 gives 12.5, then 13;
    // -1.25 gives -13.
    const double rounded = std::trunc(scaled > 0 ? scaled + 0.5 : scaled - 0.5);
    // Numbers beyond the mantissa's range keep its nearest value.
    if (std::isnan(rounded)) {
        // Reached for a NaN number, and for 0 at a scale whose power is infinite.
        m_i64Mantissa = 0;
    } else if (rounded >= 9223372036854775807.0) {
        // As a double the literal is 2^63, one above INT64_MAX; the cast below would be undefined
        // from there up.
        m_i64Mantissa = INT64_MAX;
    } else if (rounded <= -9223372036854775808.0) {
        m_i64Mantissa = INT64_MIN;
    } else {
        m_i64Mantissa = static_cast<int64_t>(rounded);
    }
}

bool CDecimalFieldElement::IsEqual(const CEncodableField& other) const
{
    const auto& theirs = static_cast<const CDecimalFieldElement&>(other);
    // The first test makes 1.5 at scale 1 equal 1.5 at scale 2. The second makes 1.26 set at scale
    // 1 equal its decoded copy, which holds 1.3: both have mantissa 13.
    return m_dNumber == theirs.m_dNumber
        || (m_i64Mantissa == theirs.m_i64Mantissa && m_uiScale == theirs.m_uiScale);
}

bool CDecimalFieldElement::Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const
{
    if (uiRoom < kMinWireSize) {
        return false;
    }
    WriteUInt64(pOut, static_cast<uint64_t>(m_i64Mantissa));
    WriteUInt32(pOut + 8, m_uiScale);
    uiWritten = kMinWireSize;
    return true;
}

bool CDecimalFieldElement::Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed)
{
    if (uiLength < kMinWireSize) {
        return false;
    }
    m_i64Mantissa = static_cast<int64_t>(ReadUInt64(pData));
    m_uiScale = ReadUInt32(pData + 8);
    m_dNumber = static_cast<double>(m_i64Mantissa) / PowerOfTen(m_uiScale);
    uiConsumed = kMinWireSize;
    return true;
}

void CDecimalFieldElement::CopyFrom(const CEncodableField& other)
{
    const auto& theirs = static_cast<const CDecimalFieldElement&>(other);
    m_dNumber = theirs.m_dNumber;
    m_i64Mantissa = theirs.m_i64Mantissa;
    m_uiScale = theirs.m_uiScale;
}

void CDecimalFieldElement::AppendValueText(int, std::string& sText) const
{
    AppendFormat(sText, "%f", m_dNumber);
}

} // namespace Zeq::Ng::Messaging
