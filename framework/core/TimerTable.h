#pragma once
// The two tables every timer service keeps: the timers by key, and the due
// index of the armed ones, ordered by due time and then by an order word
// (the key itself, or an arming sequence). A suspended timer is in the key
// table only. The owner serialises every call.
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace Zeq::Ng {

// TEntry has the members uint64_t uiDue and uint64_t uiOrder.
template<typename TKey, typename TEntry> class CTimerTable
{
public:
    struct TFirst
    {
        uint64_t uiDue;
        TKey key;
    };

    TEntry* Find(const TKey& key)
    {
        const auto it = m_keys.find(key);
        return it == m_keys.end() ? nullptr : &it->second;
    }

    // Adds or replaces the timer of the key, armed under its due time.
    void Insert(const TKey& key, const TEntry& entry)
    {
        Erase(key);
        m_keys.emplace(key, entry);
        Index(key, entry);
    }

    void Index(const TKey& key, const TEntry& entry) { m_due.emplace(entry.uiDue, entry.uiOrder, key); }
    void Unindex(const TKey& key, const TEntry& entry)
    {
        m_due.erase(TDueRow(entry.uiDue, entry.uiOrder, key));
    }

    void Erase(const TKey& key)
    {
        const auto it = m_keys.find(key);
        if (it == m_keys.end())
            return;
        Unindex(key, it->second);
        m_keys.erase(it);
    }

    bool GetFirst(TFirst& first) const
    {
        if (m_due.empty())
            return false;
        first.uiDue = std::get<0>(*m_due.begin());
        first.key = std::get<2>(*m_due.begin());
        return true;
    }

    bool IsIndexEmpty() const { return m_due.empty(); }
    size_t GetCount() const { return m_keys.size(); }

    void Clear()
    {
        m_due.clear();
        m_keys.clear();
    }

    // The keys, in ascending order, whose entries satisfy a condition.
    template<typename TCondition> std::vector<TKey> GetKeysWhere(TCondition condition) const
    {
        std::vector<TKey> keys;
        for (const auto& [key, entry] : m_keys) {
            if (condition(entry))
                keys.push_back(key);
        }
        return keys;
    }

private:
    using TDueRow = std::tuple<uint64_t, uint64_t, TKey>;

    std::set<TDueRow> m_due;
    std::map<TKey, TEntry> m_keys;
};

// The wait, in milliseconds, from now until a due time: 0 when it has
// passed; never the infinite wait.
inline uint32_t WaitUntil(uint64_t uiDue, uint64_t uiNow)
{
    if (uiNow >= uiDue)
        return 0;
    const uint64_t uiWait = uiDue - uiNow;
    return uiWait >= 0xFFFFFFFFu ? 0xFFFFFFFEu : static_cast<uint32_t>(uiWait);
}

} // namespace Zeq::Ng
