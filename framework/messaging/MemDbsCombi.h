/*
 * Joins two keys into one whose levels are those of A followed by those of B, and passes each
 * operation on to the part concerned. Search keys are held as TData and rows as TStore. InitLayout
 * or SetLayout must run before digits are read, because the level where B takes over is known only
 * once A has its layout. The joined key offers the same operations as its parts, which is what
 * allows nesting.
 */
#pragma once
// Key of two parts, compared part by part: A's digits, then B's. A part may
// itself be a combination.
#include "framework/messaging/MemDbsKey.h"

namespace Zeq::Ng {

template<class A, class B> struct CMemDbsCombiData
{
    typename A::TValue first {};
    typename B::TValue second {};
};

// Separate from the search form because a part's TStored may differ from its TValue; AssignStored
// goes from search form to stored form, GetKey and CopyKey go back.
template<class A, class B> struct CMemDbsCombiStore
{
    typename A::TStored first {};
    typename B::TStored second {};
};

template<class A, class B>
class CMemDbsCombi
    : public CMemDbsTypedKey<CMemDbsCombi<A, B>, CMemDbsCombiData<A, B>, CMemDbsCombiStore<A, B>>
{
public:
    using TData = CMemDbsCombiData<A, B>;
    using TStore = CMemDbsCombiStore<A, B>;
    using TRef = TData&;

    void InitLayout() override
    {
        m_first.InitLayout();
        m_second.InitLayout();
        FinishLayout();
    }
    int32_t SetLayout(const int32_t* piDescription) override
    {
        const int32_t iFirst = m_first.SetLayout(piDescription);
        // The first part returns how many integers it read, and the second part's description
        // starts right there. The sum returned below lets an enclosing combination do the same.
        const int32_t iSecond = m_second.SetLayout(piDescription + iFirst);
        // Must follow both parts' layouts, since it reads their level counts and fan-outs.
        FinishLayout();
        return iFirst + iSecond;
    }
    void FinishLayout()
    {
        m_iSplitLevel = m_first.GetLevelCount();
        this->SetJoinedLayout(m_first, m_second);
    }
    void BeginWalk() override
    {
        m_first.BeginWalk();
        m_second.BeginWalk();
    }
    // A first part above its digits puts the key above every row with those
    // digits whatever the second part holds: the walk goes to their far end.
    uint32_t DigitOf(const TData& key, int32_t iLevel)
    {
        if (iLevel < m_iSplitLevel) {
            return m_first.DigitOf(key.first, iLevel);
        }
        if (A::IsAboveItsDigits(key.first)) {
            // The largest digit is the fan-out less one, so a level with fan-out 4 gives 3.
            return static_cast<uint32_t>(m_second.GetFanOut(iLevel - m_iSplitLevel) - 1);
        }
        return m_second.DigitOf(key.second, iLevel - m_iSplitLevel);
    }
    uint32_t StoredDigitOf(const TStore& stored, int32_t iLevel)
    {
        return iLevel < m_iSplitLevel ? m_first.StoredDigitOf(stored.first, iLevel)
                                      : m_second.StoredDigitOf(stored.second, iLevel - m_iSplitLevel);
    }
    int32_t CompareStored(const TStore& stored, const TData& key) const
    {
        // The second part decides only when the first parts are equal.
        const int32_t iFirst = m_first.CompareStored(stored.first, key.first);
        return iFirst != 0 ? iFirst : m_second.CompareStored(stored.second, key.second);
    }
    static void GetKey(TRef out, const TStore& stored)
    {
        A::GetKey(out.first, stored.first);
        B::GetKey(out.second, stored.second);
    }
    static void CopyKey(TData& out, const TStore& stored)
    {
        A::CopyKey(out.first, stored.first);
        B::CopyKey(out.second, stored.second);
    }
    static void AssignStored(TStore& stored, const TData& key)
    {
        A::AssignStored(stored.first, key.first);
        B::AssignStored(stored.second, key.second);
    }
    static bool IsStorable(const TData& key) { return A::IsStorable(key.first) && B::IsStorable(key.second); }
    static bool IsAboveItsDigits(const TData& key)
    {
        // Either part is enough, so an outer combination that uses this key as its first part also
        // sees the mark of an inner one.
        return A::IsAboveItsDigits(key.first) || B::IsAboveItsDigits(key.second);
    }

private:
    A m_first;
    B m_second;
    int32_t m_iSplitLevel = 0;
};

} // namespace Zeq::Ng
