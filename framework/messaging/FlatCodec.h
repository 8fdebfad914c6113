#pragma once
// The encode and decode of a member list whose class plan places every
// member: a version 1 list of a version 1 definition, written and read field
// by field at the plan's offsets, with direct calls of the fields' exact
// classes. Inline for the loops that handle many lists in a row.
#include "framework/messaging/CodecPlan.h"
#include "framework/messaging/IEMemberList.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"

#include <cstdint>
#include <new>
#include <type_traits>

namespace Zeq::Ng::Messaging {

class CFlatCodec
{
public:
    static bool CanDecode(const CIEMemberList& list, const uint8_t* pData, uint32_t uiLength)
    {
        return list.m_pFlatPlan != nullptr && uiLength != 0 && pData[0] == 1 && list.m_uiVersion == 1;
    }
    // Version 1 lists have no left-out header.
    static bool CanEncode(const CIEMemberList& list)
    {
        return list.m_pFlatPlan != nullptr && list.m_uiVersion == 1;
    }

    // Only where CanDecode; on failure the list holds part of the values.
    [[nodiscard]] [[gnu::always_inline]] static bool Decode(
        CIEMemberList& list, const uint8_t* pData, uint32_t uiLength)
    {
        auto* pBase = reinterpret_cast<uint8_t*>(&list);
        uint32_t position = 1;
        for (const auto& step : list.m_pFlatPlan->GetFlatSteps()) {
            const bool bDecoded = WithField(pBase + step.uiOffset, step.kind, [&](auto& field) {
                using TElement = typename std::remove_reference_t<decltype(field)>::CElement;
                if (position >= uiLength) {
                    // An older sender did not know this member.
                    field.TElement::Reset();
                    return true;
                }
                if (field.IsLeftOut()) {
                    return true;
                }
                uint32_t consumed = 0;
                if (!field.TElement::Decode(pData + position, uiLength - position, consumed)) {
                    return false;
                }
                position += consumed;
                return true;
            });
            if (!bDecoded) {
                return false;
            }
        }
        list.KeepTrailingBytes(pData, uiLength, position);
        return true;
    }

    // Only where CanEncode; false when it does not fit.
    [[nodiscard]] [[gnu::always_inline]] static bool Encode(
        const CIEMemberList& list, uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten)
    {
        if (uiRoom == 0) {
            return false;
        }
        pOut[0] = 1;
        const auto* pBase = reinterpret_cast<const uint8_t*>(&list);
        uint32_t position = 1;
        for (const auto& step : list.m_pFlatPlan->GetFlatSteps()) {
            const bool bFits = WithField(pBase + step.uiOffset, step.kind, [&](const auto& field) {
                using TElement = typename std::remove_cvref_t<decltype(field)>::CElement;
                if (field.IsLeftOut()) {
                    return true;
                }
                uint32_t written = 0;
                if (!field.TElement::Encode(pOut + position, uiRoom - position, written)) {
                    return false;
                }
                position += written;
                return true;
            });
            if (!bFits) {
                return false;
            }
        }
        return list.AppendTrailingBytes(pOut, uiRoom, position, uiWritten);
    }

private:
    // Calls function with the field of the kind's exact class at pField.
    template<class TByte, class TFunction>
    [[gnu::always_inline]] static bool WithField(TByte* pField, EMemberKind kind, TFunction function)
    {
        switch (kind) {
        case EMemberKind::eUnsignedInt:
            return function(FieldAt<CUnsignedIntField>(pField));
        case EMemberKind::eInt:
            return function(FieldAt<CIntField>(pField));
        case EMemberKind::eUnsignedInt64:
            return function(FieldAt<CUnsignedInt64Field>(pField));
        case EMemberKind::eInt64:
            return function(FieldAt<CInt64Field>(pField));
        case EMemberKind::eByte:
            return function(FieldAt<CByteField>(pField));
        case EMemberKind::eBool:
            return function(FieldAt<CBoolField>(pField));
        case EMemberKind::eString:
            return function(FieldAt<CStringField>(pField));
        case EMemberKind::eOther:
        case EMemberKind::ePlainIE:
            break;
        }
        // A plan makes flat steps of the kinds above only.
        __builtin_unreachable();
    }

    template<class TFieldClass, class TByte> static auto& FieldAt(TByte* pField)
    {
        using TTarget = std::conditional_t<std::is_const_v<TByte>, const TFieldClass, TFieldClass>;
        return *std::launder(reinterpret_cast<TTarget*>(pField));
    }
};

} // namespace Zeq::Ng::Messaging
