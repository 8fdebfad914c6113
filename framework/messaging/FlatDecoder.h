#pragma once
// The decode of a member list whose class plan places every member: a
// version 1 list of a version 1 definition is read field by field into the
// fields at the plan's offsets, with direct calls of their exact classes.
// Inline for the loops that decode many lists in a row.
#include "framework/messaging/CodecPlan.h"
#include "framework/messaging/IEMemberList.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"

#include <cstdint>
#include <new>

namespace Zeq::Ng::Messaging {

class CFlatDecoder
{
public:
    static bool Applies(const CIEMemberList& list, const uint8_t* pData, uint32_t uiLength)
    {
        return list.m_pFlatPlan != nullptr && uiLength != 0 && pData[0] == 1 && list.m_uiVersion == 1;
    }

    // Only where Applies; on failure the list holds part of the values.
    [[nodiscard]] [[gnu::always_inline]] static bool Decode(
        CIEMemberList& list, const uint8_t* pData, uint32_t uiLength)
    {
        auto* pBase = reinterpret_cast<uint8_t*>(&list);
        uint32_t position = 1;
        for (const auto& step : list.m_pFlatPlan->GetFlatSteps()) {
            if (!DecodeStep(pBase + step.uiOffset, step.kind, pData, uiLength, position)) {
                return false;
            }
        }
        list.KeepTrailingBytes(pData, uiLength, position);
        return true;
    }

private:
    [[gnu::always_inline]] static bool DecodeStep(
        uint8_t* pField, EMemberKind kind, const uint8_t* pData, uint32_t uiLength, uint32_t& uiPosition)
    {
        switch (kind) {
        case EMemberKind::eUnsignedInt:
            return DecodeField<CUnsignedIntField>(pField, pData, uiLength, uiPosition);
        case EMemberKind::eInt:
            return DecodeField<CIntField>(pField, pData, uiLength, uiPosition);
        case EMemberKind::eUnsignedInt64:
            return DecodeField<CUnsignedInt64Field>(pField, pData, uiLength, uiPosition);
        case EMemberKind::eInt64:
            return DecodeField<CInt64Field>(pField, pData, uiLength, uiPosition);
        case EMemberKind::eByte:
            return DecodeField<CByteField>(pField, pData, uiLength, uiPosition);
        case EMemberKind::eBool:
            return DecodeField<CBoolField>(pField, pData, uiLength, uiPosition);
        case EMemberKind::eString:
            return DecodeField<CStringField>(pField, pData, uiLength, uiPosition);
        case EMemberKind::eOther:
        case EMemberKind::ePlainIE:
            break;
        }
        // A plan makes flat steps of the kinds above only.
        __builtin_unreachable();
    }

    // The field of class TFieldClass at pField, as the general decode reads it.
    template<class TFieldClass>
    [[gnu::always_inline]] static bool DecodeField(
        uint8_t* pField, const uint8_t* pData, uint32_t uiLength, uint32_t& uiPosition)
    {
        auto& field = *std::launder(reinterpret_cast<TFieldClass*>(pField));
        using TElement = typename TFieldClass::CElement;
        if (uiPosition >= uiLength) {
            // An older sender did not know this member.
            field.TElement::Reset();
            return true;
        }
        if (field.IsLeftOut()) {
            return true;
        }
        uint32_t consumed = 0;
        if (!field.TElement::Decode(pData + uiPosition, uiLength - uiPosition, consumed)) {
            return false;
        }
        uiPosition += consumed;
        return true;
    }
};

} // namespace Zeq::Ng::Messaging
