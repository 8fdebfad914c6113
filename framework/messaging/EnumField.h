#pragma once
// A field holding a value of an enumeration E, carried like a CIntField (4
// bytes, big-endian two's complement) and printed as "name (value)" through
// a name function that the IEs using E install for the whole process.
#include "framework/messaging/CodecContext.h"
#include "framework/messaging/CodecLimits.h"
#include "framework/messaging/CodecText.h"
#include "framework/messaging/ScalarFields.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>

namespace Zeq::Ng::Messaging {

inline constexpr char kEnumTypeName[] = "Enum";

// Every 32-bit value travels, named or not, so E must hold them all.
template<class E>
concept CarriedEnumeration
    = std::is_enum_v<E> && sizeof(std::underlying_type_t<E>) == 4 && requires(std::underlying_type_t<E> value)
{
    E {value};
};

// The two process-wide name-function slots of E, empty at start.
template<CarriedEnumeration E> class CEnumFieldSpecificFeatures
{
public:
    using FNameOfValue = const char* (*)(E);
    using FTextOfValue = std::string (*)(E);

    // May be called from any thread, again and again with the same function.
    static void SetNameFunction(FNameOfValue pfnName)
    {
        if (s_pfnName.load(std::memory_order_acquire) != pfnName) {
            s_pfnName.store(pfnName, std::memory_order_release);
        }
    }
    static void SetNameFunction(FTextOfValue pfnText)
    {
        if (s_pfnText.load(std::memory_order_acquire) != pfnText) {
            s_pfnText.store(pfnText, std::memory_order_release);
        }
    }

    // "%s (%d)" with the installed function's name, or "%d" without one.
    static void AppendValueText(int32_t iValue, std::string& sText)
    {
        const auto value = static_cast<E>(iValue);
        if (const FNameOfValue pfnName = s_pfnName.load(std::memory_order_acquire)) {
            const char* pszName = pfnName(value);
            AppendFormat(sText, "%s (%d)", pszName != nullptr ? pszName : "", iValue);
        } else if (const FTextOfValue pfnText = s_pfnText.load(std::memory_order_acquire)) {
            AppendFormat(sText, "%s (%d)", pfnText(value).c_str(), iValue);
        } else {
            AppendFormat(sText, "%d", iValue);
        }
    }

private:
    static inline std::atomic<FNameOfValue> s_pfnName {nullptr};
    static inline std::atomic<FTextOfValue> s_pfnText {nullptr};
};

template<CarriedEnumeration E, bool bWriteErrorText = false>
class CEnumFieldElement : public TIntegerFieldElement<int32_t, kEnumTypeName>
{
public:
    E Get() const { return static_cast<E>(m_value); }
    int32_t GetValue() const { return m_value; }
    E Set(E eValue)
    {
        m_value = static_cast<int32_t>(eValue);
        return eValue;
    }
    int32_t Set(int32_t iValue)
    {
        m_value = iValue;
        return iValue;
    }

    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override
    {
        if (uiLength < 4) {
            if constexpr (bWriteErrorText) {
                CCodecContext::Get().SetErrorText(
                    "CEnumFieldElement::CPrivate::Decode - Value over IE boundary. uiRemainingBufferSize %u",
                    uiLength);
            }
            return false;
        }
        return TIntegerFieldElement::Decode(pData, uiLength, uiConsumed);
    }
    void AppendValueText(int, std::string& sText) const override
    {
        CEnumFieldSpecificFeatures<E>::AppendValueText(m_value, sText);
    }
};

template<CarriedEnumeration E, bool bWriteErrorText = false>
class CEnumField : public TField<CEnumFieldElement<E, bWriteErrorText>>, public CEnumFieldSpecificFeatures<E>
{
};

namespace Fields {
template<CarriedEnumeration E, bool bWriteErrorText = false> using EnumField = CEnumField<E, bWriteErrorText>;
} // namespace Fields

} // namespace Zeq::Ng::Messaging
