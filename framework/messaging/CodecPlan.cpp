/*
 * Records once for each message class which IEs and members it has, then stamps the results onto
 * messages of that class. CMessagePlan::Get builds the plan from the first message of a class it
 * is given and keeps it in a registry under a mutex. CMessagePlan::Bind compares a message with
 * its plan and hands over identifiers, and CMemberListPlan::Bind does so for member kinds,
 * following nested plain IEs. Matching is by exact dynamic type, and whatever differs from the
 * plan is passed over, not forced to fit.
 */
#include "framework/messaging/CodecPlan.h"

#include "framework/messaging/CodecText.h"
#include "framework/messaging/Fields.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/IEMemberList.h"
#include "framework/messaging/Message.h"
#include "util/md5/MD5Checksum.h"

#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace Zeq::Ng::Messaging {
namespace {

EMemberKind FieldKindOf(const std::type_info& type)
{
    static const std::pair<const std::type_info*, EMemberKind> kKinds[] = {
        {&typeid(CUnsignedIntField), EMemberKind::eUnsignedInt},
        {&typeid(CIntField), EMemberKind::eInt},
        {&typeid(CUnsignedInt64Field), EMemberKind::eUnsignedInt64},
        {&typeid(CInt64Field), EMemberKind::eInt64},
        {&typeid(CByteField), EMemberKind::eByte},
        {&typeid(CBoolField), EMemberKind::eBool},
        {&typeid(CStringField), EMemberKind::eString},
    };
    // Compares the exact class: a class derived from CStringField gives eOther, so it is not taken
    // for a plain string field.
    for (const auto& [pType, kind] : kKinds) {
        if (*pType == type) {
            return kind;
        }
    }
    return EMemberKind::eOther;
}

// The field of the exact class that kind names; members of other kinds have none.
const void* ExactFieldAddress(const CFieldIEMethods& field, EMemberKind kind)
{
    // The casts are unchecked, so kind must come from the field's own typeid. Casting before the
    // conversion to void pointer gives the address of the whole field object, not that of its base
    // part.
    switch (kind) {
    case EMemberKind::eUnsignedInt:
        return &static_cast<const CUnsignedIntField&>(field);
    case EMemberKind::eInt:
        return &static_cast<const CIntField&>(field);
    case EMemberKind::eUnsignedInt64:
        return &static_cast<const CUnsignedInt64Field&>(field);
    case EMemberKind::eInt64:
        return &static_cast<const CInt64Field&>(field);
    case EMemberKind::eByte:
        return &static_cast<const CByteField&>(field);
    case EMemberKind::eBool:
        return &static_cast<const CBoolField&>(field);
    case EMemberKind::eString:
        return &static_cast<const CStringField&>(field);
    case EMemberKind::eOther:
    case EMemberKind::ePlainIE:
        break;
    }
    return nullptr;
}

// Where the field lies from the start of its member list, when the list
// holds it inside the same object and its kind names its class.
bool FieldOffset(
    const CIEMemberList& list, const CFieldIEMethods& field, EMemberKind kind, uint32_t& uiOffset)
{
    const auto* pField = static_cast<const uint8_t*>(ExactFieldAddress(field, kind));
    const auto* pList = reinterpret_cast<const uint8_t*>(&list);
    // std::less orders pointers even when they belong to different objects, where the built-in <
    // need not. A field that lies before the list, or too far behind it, has no usable offset.
    if (pField == nullptr || std::less<>()(pField, pList) || pField - pList > INT32_MAX) {
        return false;
    }
    uiOffset = static_cast<uint32_t>(pField - pList);
    return true;
}

// Plans live as long as the process: a message may be used while other
// statics are destroyed.
struct TPlanRegistry
{
    std::mutex mutex;
    std::unordered_map<std::type_index, std::unique_ptr<const CMessagePlan>> plans;
};

TPlanRegistry& GetRegistry()
{
    static auto* pRegistry = new TPlanRegistry;
    return *pRegistry;
}

} // namespace

bool CMemberListPlan::IsPlainIE(const CIEMessageMethods& ie)
{
    return typeid(ie) == typeid(CIE::CPrivate);
}

// Describes the members in order and calls itself for plain IEs. The flat steps, a kind and an
// offset for each field, are kept only if the list holds fields alone and each of them has an
// offset; one nested IE or one field of kind eOther discards them all.
std::unique_ptr<CMemberListPlan> CMemberListPlan::Build(const CIEMemberList& list)
{
    auto pPlan = std::make_unique<CMemberListPlan>();
    pPlan->m_steps.reserve(list.m_members.size());
    bool bFlat = true;
    for (const auto& member : list.m_members) {
        TStep step {};
        if (member.pField != nullptr) {
            step.pType = &typeid(*member.pField);
            step.kind = FieldKindOf(*step.pType);
            TFlatStep flat {0, step.kind};
            bFlat = bFlat && FieldOffset(list, *member.pField, step.kind, flat.uiOffset);
            pPlan->m_flatSteps.push_back(flat);
        } else {
            bFlat = false;
            step.pType = &typeid(*member.pIE);
            // Set for IE members only. Bind relies on this: a null owner type marks the step of a
            // field.
            step.pOwnerType = &typeid(*member.pIE->GetOwner());
            if (IsPlainIE(*member.pIE)) {
                step.kind = EMemberKind::ePlainIE;
                step.pNested = Build(static_cast<const CIE::CPrivate*>(member.pIE)->m_memberList);
            }
        }
        pPlan->m_steps.push_back(std::move(step));
    }
    if (!bFlat) {
        pPlan->m_flatSteps.clear();
    }
    return pPlan;
}

void CMemberListPlan::Bind(CIEMemberList& list) const
{
    // With 5 members and 3 steps, the first 3 are compared and the rest keep their kinds; the
    // unequal sizes also rule out the flat plan.
    const size_t count = list.m_members.size() < m_steps.size() ? list.m_members.size() : m_steps.size();
    // The flat steps serve a list whose every field matches in class and place.
    bool bFlat = !m_flatSteps.empty() && list.m_members.size() == m_flatSteps.size();
    for (size_t i = 0; i < count; ++i) {
        auto& member = list.m_members[i];
        const TStep& step = m_steps[i];
        if (member.pField != nullptr) {
            uint32_t uiOffset = 0;
            if (step.pOwnerType == nullptr && typeid(*member.pField) == *step.pType) {
                member.kind = step.kind;
                // A field of the right class at another offset still gets its kind, but the list
                // then loses the flat plan, whose offsets would point elsewhere.
                bFlat = bFlat && FieldOffset(list, *member.pField, member.kind, uiOffset)
                    && uiOffset == m_flatSteps[i].uiOffset;
            } else {
                bFlat = false;
            }
            continue;
        }
        bFlat = false;
        // Both the IE's class and its owner's class must match before the nested list is cast and
        // bound.
        if (step.pOwnerType != nullptr && typeid(*member.pIE) == *step.pType
            && typeid(*member.pIE->GetOwner()) == *step.pOwnerType) {
            member.kind = step.kind;
            if (step.pNested != nullptr) {
                step.pNested->Bind(static_cast<CIE::CPrivate*>(member.pIE)->m_memberList);
            }
        }
    }
    // The list keeps a bare pointer, so the plan must outlive it. Null is stored on a mismatch,
    // which also clears a pointer left by an earlier Bind.
    list.m_pFlatPlan = bFlat ? this : nullptr;
    // The members a clear resets are listed again, with their kinds.
    list.m_bClearListBuilt = false;
}

CMessagePlan::CMessagePlan(const CMessage& message)
{
    m_entries.reserve(message.m_ies.size());
    for (const auto& ie : message.m_ies) {
        TEntry entry {&typeid(*ie.pIE), &typeid(*ie.pIE->GetOwner()), ie.pIE->GetName(),
            Md5Hash64OfCharString(ie.pIE->GetName()), nullptr};
        // Identifiers are hashes of the names and must be unique within a message, so each new one
        // is compared with all before it. Two IEs of the same name are caught here as well.
        for (const TEntry& earlier : m_entries) {
            if (earlier.uiId == entry.uiId) {
                DefinitionError(
                    "IE \"%s\" has the identifier of IE \"%s\"", entry.sName.c_str(), earlier.sName.c_str());
            }
        }
        if (CMemberListPlan::IsPlainIE(*ie.pIE)) {
            entry.pList = CMemberListPlan::Build(static_cast<const CIE::CPrivate*>(ie.pIE)->m_memberList);
        }
        m_entries.push_back(std::move(entry));
    }
}

const CMessagePlan& CMessagePlan::Get(const CMessage& message)
{
    TPlanRegistry& registry = GetRegistry();
    // Held while the plan is built, so two threads that meet a new class together do not both
    // build it. The returned reference outlasts the lock because the plan sits on the heap and is
    // const from then on.
    const std::lock_guard lock(registry.mutex);
    auto& pPlan = registry.plans[std::type_index(typeid(message))];
    if (pPlan == nullptr) {
        pPlan.reset(new CMessagePlan(message));
    }
    return *pPlan;
}

// Returns true only when the whole message matches. If the number of IEs differs, nothing is
// bound; if a single IE differs, it is left as it was and the others are still bound.
bool CMessagePlan::Bind(const CMessage& message) const
{
    bool bAll = message.m_ies.size() == m_entries.size();
    const size_t count = bAll ? m_entries.size() : 0;
    for (size_t n = 0; n < count; ++n) {
        auto& ie = message.m_ies[n];
        const TEntry& entry = m_entries[n];
        // The identifier comes from the name, so the name is compared too.
        if (typeid(*ie.pIE) != *entry.pType || typeid(*ie.pIE->GetOwner()) != *entry.pOwnerType
            || std::strcmp(ie.pIE->GetName(), entry.sName.c_str()) != 0) {
            bAll = false;
            continue;
        }
        ie.uiId = entry.uiId;
        ie.pIE->SetId(entry.uiId);
        // A plan entry has a list only for a plain IE, and the type comparison above has shown
        // this IE to be of the same class, so the cast holds.
        if (entry.pList != nullptr) {
            ie.bPlain = true;
            entry.pList->Bind(static_cast<CIE::CPrivate*>(ie.pIE)->m_memberList);
        }
    }
    return bAll;
}

} // namespace Zeq::Ng::Messaging
