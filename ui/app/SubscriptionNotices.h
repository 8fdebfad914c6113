#pragma once
// The subscription notices the service announces: one entry per
// subscription (the first 8 bytes of its element), kept while its lifetime
// runs. Times are seconds of the caller's clock. UI thread.
#include <cstdint>
#include <map>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

class CSubscriptionNotices
{
public:
    struct TEntry
    {
        CVoipSignalingMessageV2::IESubscriptionMutationV1 mutation;
        int64_t i64Expiry = 0;
    };

    // An element with its keep flag and a lifetime above 0 creates or
    // replaces its entry; any other removes it.
    void Apply(const CVoipSignalingMessageV2::IESubscriptionMutationV1& mutation, int64_t i64Now);
    // Drops the entries whose expiry lies before now; true when some remain.
    bool Purge(int64_t i64Now);
    void Clear() { m_entries.clear(); }
    const std::map<uint64_t, TEntry>& GetEntries() const { return m_entries; }

private:
    std::map<uint64_t, TEntry> m_entries;
};

} // namespace Zeq::Ng
