/*
 * Keeps notices in a map, with the expiry worked out when Apply stores them. Time alone removes
 * nothing until Purge runs: a notice applied at 100 with lifetime 30 survives a purge at 130 and
 * goes at 131.
 */
#include "ui/app/SubscriptionNotices.h"

namespace Zeq::Ng {

namespace {

// The lifetime in seconds.
constexpr size_t kLifetimeIndex = 2;

} // namespace

void CSubscriptionNotices::Apply(const CVoipSignalingMessageV2::IESubscriptionMutationV1& mutation, int64_t i64Now)
{
    const uint32_t uiLifetime = mutation.aValues[kLifetimeIndex];
    if (mutation.bFlag && uiLifetime > 0)
        m_entries[mutation.uiValue] = TEntry {mutation, i64Now + int64_t(uiLifetime)};
    else
        m_entries.erase(mutation.uiValue);
}

bool CSubscriptionNotices::Purge(int64_t i64Now)
{
    std::erase_if(m_entries, [i64Now](const auto& entry) { return entry.second.i64Expiry < i64Now; });
    return !m_entries.empty();
}

} // namespace Zeq::Ng
