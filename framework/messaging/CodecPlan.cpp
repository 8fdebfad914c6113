#include "framework/messaging/CodecPlan.h"

#include "framework/messaging/CodecText.h"
#include "framework/messaging/Fields.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/IEMemberList.h"
#include "framework/messaging/Message.h"
#include "util/md5/MD5Checksum.h"

#include <cstring>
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
    for (const auto& [pType, kind] : kKinds) {
        if (*pType == type) {
            return kind;
        }
    }
    return EMemberKind::eOther;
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

std::unique_ptr<CMemberListPlan> CMemberListPlan::Build(const CIEMemberList& list)
{
    auto pPlan = std::make_unique<CMemberListPlan>();
    pPlan->m_steps.reserve(list.m_members.size());
    for (const auto& member : list.m_members) {
        TStep step {};
        if (member.pField != nullptr) {
            step.pType = &typeid(*member.pField);
            step.kind = FieldKindOf(*step.pType);
        } else {
            step.pType = &typeid(*member.pIE);
            step.pOwnerType = &typeid(*member.pIE->GetOwner());
            if (IsPlainIE(*member.pIE)) {
                step.kind = EMemberKind::ePlainIE;
                step.pNested = Build(static_cast<const CIE::CPrivate*>(member.pIE)->m_memberList);
            }
        }
        pPlan->m_steps.push_back(std::move(step));
    }
    return pPlan;
}

void CMemberListPlan::Bind(CIEMemberList& list) const
{
    const size_t count = list.m_members.size() < m_steps.size() ? list.m_members.size() : m_steps.size();
    for (size_t i = 0; i < count; ++i) {
        auto& member = list.m_members[i];
        const TStep& step = m_steps[i];
        if (member.pField != nullptr) {
            if (step.pOwnerType == nullptr && typeid(*member.pField) == *step.pType) {
                member.kind = step.kind;
            }
        } else if (step.pOwnerType != nullptr && typeid(*member.pIE) == *step.pType
            && typeid(*member.pIE->GetOwner()) == *step.pOwnerType) {
            member.kind = step.kind;
            if (step.pNested != nullptr) {
                step.pNested->Bind(static_cast<CIE::CPrivate*>(member.pIE)->m_memberList);
            }
        }
    }
    // The members a clear resets are listed again, with their kinds.
    list.m_bClearListBuilt = false;
}

CMessagePlan::CMessagePlan(const CMessage& message)
{
    m_entries.reserve(message.m_ies.size());
    for (const auto& ie : message.m_ies) {
        TEntry entry {&typeid(*ie.pIE), &typeid(*ie.pIE->GetOwner()), ie.pIE->GetName(),
            Md5Hash64OfCharString(ie.pIE->GetName()), nullptr};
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
    const std::lock_guard lock(registry.mutex);
    auto& pPlan = registry.plans[std::type_index(typeid(message))];
    if (pPlan == nullptr) {
        pPlan.reset(new CMessagePlan(message));
    }
    return *pPlan;
}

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
        if (entry.pList != nullptr) {
            ie.bPlain = true;
            entry.pList->Bind(static_cast<CIE::CPrivate*>(ie.pIE)->m_memberList);
        }
    }
    return bAll;
}

} // namespace Zeq::Ng::Messaging
