/*
 * Declares fixed-size value parts that are driven through the CEncodableField interface, and wraps
 * the date and the date-time in TField to make them fields. The date-time is composed of a date
 * part and a time part and takes its size, comparison, copying and text from them. Callers set a
 * date-time through the references that GetDate and GetTime return.
 */
#pragma once
// Date and date-time fields: the year in 2 bytes big-endian, month and day in
// one byte each, then for a date-time hour, minute and second in one byte
// each. No range is checked.
#include "framework/messaging/EncodableField.h"
#include "framework/messaging/FieldIEMethods.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng::Messaging {

class CDateFieldElement : public CEncodableField
{
public:
    // An encoded date has exactly this size. CFieldArray reads a constant of this name from its
    // value class to refuse impossible counts, so it must not be 0.
    static constexpr uint32_t kMinWireSize = 4;

    void Set(int32_t iYear, int32_t iMonth, int32_t iDay);
    int32_t GetYear() const { return m_iYear; }
    int32_t GetMonth() const { return m_iMonth; }
    int32_t GetDay() const { return m_iDay; }

    bool IsEqual(const CEncodableField& other) const override;
    // The same state as a new object; it prints as 0000-00-00.
    void Reset() override { Set(0, 0, 0); }
    [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override;
    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override;
    void CopyFrom(const CEncodableField& other) override;
    void AppendTypeName(std::string& sText) const override { sText += "Date"; }
    void AppendValueText(int iIndent, std::string& sText) const override;

private:
    // Wider than on the wire: a value outside the wire range is kept, compared and printed here in
    // full, but loses its high bits in Encode.
    int32_t m_iYear = 0;
    int32_t m_iMonth = 0;
    int32_t m_iDay = 0;
};

class CTimeFieldElement : public CEncodableField
{
public:
    static constexpr uint32_t kMinWireSize = 3;

    void Set(int32_t iHour, int32_t iMinute, int32_t iSecond);
    int32_t GetHour() const { return m_iHour; }
    int32_t GetMinute() const { return m_iMinute; }
    int32_t GetSecond() const { return m_iSecond; }

    bool IsEqual(const CEncodableField& other) const override;
    // Midnight and a cleared time are the same value, 00:00:00.
    void Reset() override { Set(0, 0, 0); }
    [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override;
    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override;
    void CopyFrom(const CEncodableField& other) override;
    void AppendTypeName(std::string& sText) const override { sText += "Time"; }
    void AppendValueText(int iIndent, std::string& sText) const override;

private:
    int32_t m_iHour = 0;
    int32_t m_iMinute = 0;
    int32_t m_iSecond = 0;
};

class CDateTimeFieldElement : public CEncodableField
{
public:
    // 4 + 3 = 7 bytes, derived from the parts so that it follows any change in them.
    static constexpr uint32_t kMinWireSize
        = CDateFieldElement::kMinWireSize + CTimeFieldElement::kMinWireSize;

    // A reference into this object: Set on it changes the date-time itself, and it is valid only
    // while the date-time lives.
    CDateFieldElement& GetDate() { return m_date; }
    const CDateFieldElement& GetDate() const { return m_date; }
    CTimeFieldElement& GetTime() { return m_time; }
    const CTimeFieldElement& GetTime() const { return m_time; }

    bool IsEqual(const CEncodableField& other) const override;
    void Reset() override;
    [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override;
    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override;
    void CopyFrom(const CEncodableField& other) override;
    void AppendTypeName(std::string& sText) const override { sText += "DateTime"; }
    void AppendValueText(int iIndent, std::string& sText) const override;

private:
    // Both parts start at zero through their own initialisers, so a new date-time equals one that
    // was Reset.
    CDateFieldElement m_date;
    CTimeFieldElement m_time;
};

using CDateField = TField<CDateFieldElement>;
using CDateTimeField = TField<CDateTimeFieldElement>;

} // namespace Zeq::Ng::Messaging
