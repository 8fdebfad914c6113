/*
 * Gives scalar values a common CEncodableField form: Encode and Decode move a value between the
 * element and a caller's buffer, CopyFrom and IsEqual work between two elements, and the Append
 * methods produce text. Encode and Decode check the size before anything else, so on false the
 * value, the output and the count are untouched, and the count is meaningful only after true.
 * Integers share one template that builds bytes by shifting, which makes the result independent of
 * the host's byte order.
 */
#pragma once
// Fields of fixed-size values: integers, byte, boolean and decimal. Multi-byte
// values are big-endian; every decoder consumes exactly what it reads.
#include "framework/messaging/ByteOrder.h"
#include "framework/messaging/EncodableField.h"
#include "framework/messaging/FieldIEMethods.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace Zeq::Ng::Messaging {

// The names are arrays because a string literal cannot be a template argument. Being inline, each
// has one address in the whole program, so an alias such as CIntFieldElement names the same type
// in every source file.
inline constexpr char kIntTypeName[] = "Int";
inline constexpr char kUnsignedIntTypeName[] = "UnsignedInt";
inline constexpr char kInt64TypeName[] = "Int64";
inline constexpr char kUnsignedInt64TypeName[] = "UnsignedInt64";
inline constexpr char kByteTypeName[] = "Byte";

// An integer of sizeof(TValue) bytes, two's complement for signed types.
template<class TValue, const char* pszTypeName> class TIntegerFieldElement : public CEncodableField
{
public:
    static constexpr uint32_t kMinWireSize = sizeof(TValue);

    TValue Get() const { return m_value; }
    TValue Set(TValue value)
    {
        m_value = value;
        return value;
    }

    bool IsEqual(const CEncodableField& other) const override
    {
        // The cast is unchecked: other must be an element of this same instantiation, here and in
        // CopyFrom.
        return m_value == static_cast<const TIntegerFieldElement&>(other).m_value;
    }
    void Reset() override { m_value = 0; }
    [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override
    {
        if (uiRoom < sizeof(TValue)) {
            return false;
        }
        // The unsigned copy holds the two's complement bits and shifts in zeros: an int32_t of -2
        // becomes 0xFFFFFFFE and is written as FF FF FF FE.
        auto bits = static_cast<std::make_unsigned_t<TValue>>(m_value);
        // Runs from the last byte to the first, as the lowest bits come off first. The index is
        // signed so that the loop can end below 0.
        for (int i = sizeof(TValue) - 1; i >= 0; --i) {
            pOut[i] = static_cast<uint8_t>(bits);
            bits = static_cast<decltype(bits)>(bits >> 4 >> 4);
        }
        uiWritten = sizeof(TValue);
        return true;
    }
    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override
    {
        if (uiLength < sizeof(TValue)) {
            return false;
        }
        std::make_unsigned_t<TValue> bits = 0;
        for (size_t i = 0; i < sizeof(TValue); ++i) {
            // The shifts bind tighter than the OR, so each new byte enters below the earlier ones:
            // 01 then 02 gives 0x0102. The cast undoes the promotion of narrow types to int.
            bits = static_cast<decltype(bits)>(bits << 4 << 4 | pData[i]);
        }
        m_value = static_cast<TValue>(bits);
        uiConsumed = sizeof(TValue);
        return true;
    }
    void CopyFrom(const CEncodableField& other) override
    {
        m_value = static_cast<const TIntegerFieldElement&>(other).m_value;
    }
    void AppendTypeName(std::string& sText) const override { sText += pszTypeName; }
    // A byte prints as a number, 65 and not A, because to_string takes it as an int.
    void AppendValueText(int, std::string& sText) const override { sText += std::to_string(m_value); }

protected:
    TValue m_value = 0;
};

using CIntFieldElement = TIntegerFieldElement<int32_t, kIntTypeName>;
using CUnsignedIntFieldElement = TIntegerFieldElement<uint32_t, kUnsignedIntTypeName>;
using CInt64FieldElement = TIntegerFieldElement<int64_t, kInt64TypeName>;
using CUnsignedInt64FieldElement = TIntegerFieldElement<uint64_t, kUnsignedInt64TypeName>;
using CByteFieldElement = TIntegerFieldElement<uint8_t, kByteTypeName>;

using CIntField = TField<CIntFieldElement>;
using CUnsignedIntField = TField<CUnsignedIntFieldElement>;
using CInt64Field = TField<CInt64FieldElement>;
using CUnsignedInt64Field = TField<CUnsignedInt64FieldElement>;
using CByteField = TField<CByteFieldElement>;

// One byte: 0x01 true, 0x00 false; every byte but 0x01 reads as false.
class CBoolFieldElement : public CEncodableField
{
public:
    static constexpr uint32_t kMinWireSize = 1;

    bool Get() const { return m_bValue; }
    bool Set(bool bValue)
    {
        m_bValue = bValue;
        return bValue;
    }
    // The value that a reset restores (false unless set); also taken now.
    void SetResetValue(bool bValue)
    {
        m_bResetValue = bValue;
        m_bValue = bValue;
    }

    bool IsEqual(const CEncodableField& other) const override;
    // After SetResetValue(true) a reset yields true, while Set and Decode change the current value
    // only.
    void Reset() override { m_bValue = m_bResetValue; }
    [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override;
    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override;
    void CopyFrom(const CEncodableField& other) override;
    void AppendTypeName(std::string& sText) const override { sText += "Bool"; }
    void AppendValueText(int, std::string& sText) const override { sText += m_bValue ? "true" : "false"; }

private:
    bool m_bValue = false;
    // Local to this element: it is not encoded, compared or copied by CopyFrom.
    bool m_bResetValue = false;
};

using CBoolField = TField<CBoolFieldElement>;

// A decimal number as a signed 64-bit mantissa and an unsigned 32-bit scale
// (decimal places): number = mantissa / 10^scale.
class CDecimalFieldElement : public CEncodableField
{
public:
    // Eight bytes of mantissa, then four of scale.
    static constexpr uint32_t kMinWireSize = 12;

    // The mantissa is the number times 10^scale rounded half away from zero.
    void Set(double dNumber, uint32_t uiScale);
    // After Set this is the number as given, not rounded to the scale; after Decode it is mantissa
    // / 10^scale, so mantissa 125 at scale 2 gives 1.25.
    double GetNumber() const { return m_dNumber; }
    int64_t GetMantissa() const { return m_i64Mantissa; }
    uint32_t GetScale() const { return m_uiScale; }

    bool IsEqual(const CEncodableField& other) const override;
    // Goes through Set so that number, mantissa and scale all return to zero together.
    void Reset() override { Set(0.0, 0); }
    [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override;
    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override;
    void CopyFrom(const CEncodableField& other) override;
    void AppendTypeName(std::string& sText) const override { sText += "Decimal"; }
    void AppendValueText(int iIndent, std::string& sText) const override;

private:
    double m_dNumber = 0.0;
    int64_t m_i64Mantissa = 0;
    uint32_t m_uiScale = 0;
};

using CDecimalField = TField<CDecimalFieldElement>;

} // namespace Zeq::Ng::Messaging
