#pragma once
// The framework's in-memory table: rows of one key (of key type K) and one
// record T, found by key through a radix index and threaded on a list whose
// order the caller chooses at insertion, with a cursor on that list. Key
// order is K's digit order (duplicates: then by sequence number); list order
// is independent of it. Results are 1 for success and 0 for absent, refused
// or at the end; a failed operation changes nothing, the cursor included.
// No lock: the owner serialises every call, reads included.
#include "framework/messaging/MemDbsDup.h"
#include "framework/messaging/MemDbsTableBase.h"

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace Zeq::Ng {

template<class K, class T> class CMemDbsTable : public CMemDbsTableBase
{
public:
    using TValue = typename K::TValue;
    using TStored = typename K::TStored;
    using TRef = typename K::TRef;

    explicit CMemDbsTable(uint32_t uiKind = eMemDbsReplace)
        : CMemDbsTableBase(uiKind, MakeKey(uiKind), kKeyOffset, kRowSize)
    {
    }
    ~CMemDbsTable() { Clear(); }

    CMemDbsTable(const CMemDbsTable&) = delete;
    // Copies the other table's rows in its list order; duplicates get their
    // sequence numbers anew in that order.
    CMemDbsTable& operator=(const CMemDbsTable& other)
    {
        if (this != &other) {
            Clear();
            for (const TMemDbsRow* pRow = other.GetHeadRow(); pRow != nullptr; pRow = pRow->pNext) {
                TValue key {};
                K::CopyKey(key, KeyOf(pRow));
                Insert(key, DataOf(pRow), eMemDbsTail);
            }
        }
        return *this;
    }

    // Adds a row. An equal key is refused in a unique table and overwrites
    // the row's data (nothing else) in a replacing one. A key longer than
    // the key type indexes is refused.
    int32_t Insert(const TValue& key, const T& data, int32_t iPosition = eMemDbsTail)
    {
        if (iPosition < eMemDbsHead || iPosition > eMemDbsBeforeCursor || !K::IsStorable(key)) {
            return 0;
        }
        TMemDbsRow* pExisting = nullptr;
        TMemDbsRow* pRow = AddRow(&key, iPosition, pExisting);
        if (pRow == nullptr) {
            if (pExisting != nullptr && GetKind() == eMemDbsReplace) {
                DataOf(pExisting) = data;
                return 1;
            }
            return 0;
        }
        K::AssignStored(*new (KeyAddress(pRow)) TStored(), key);
        new (DataAddress(pRow)) T(data);
        return 1;
    }

    // Exact reads; duplicates: the key's sequence-0 row.
    int32_t Get(const TValue& key, T& data) { return CopyOut(ReadExact(&key), data); }
    int32_t Get(const TValue& key, T*& pData) { return PointOut(ReadExact(&key), pData); }

    // Assigns the data of the key's row; the cursor stays.
    int32_t Update(const TValue& key, const T& data)
    {
        TMemDbsRow* pRow = FindExact(&key);
        if (pRow == nullptr) {
            return 0;
        }
        DataOf(pRow) = data;
        return 1;
    }

    int32_t Delete(const TValue& key) { return Destroy(TakeRow(&key)); }
    // Duplicates only: the key's row of that sequence.
    int32_t DeleteDuplicate(const TValue& key, uint32_t uiSequence)
    {
        return Destroy(TakeDuplicate(&key, uiSequence));
    }

    // Reads by key order; they hand out the row's key.
    int32_t GetFirst(TRef key, T& data) { return CopyOut(ReadFirst(), key, data); }
    int32_t GetFirst(TRef key, T*& pData) { return PointOut(ReadFirst(), key, pData); }
    // The smallest key above the given one (duplicates: past all its rows).
    int32_t GetNext(TRef key, T& data) { return CopyOut(ReadNextAfter(key), key, data); }
    int32_t GetNext(TRef key, T*& pData) { return PointOut(ReadNextAfter(key), key, pData); }
    int32_t GetCeiling(TRef key, T& data) { return CopyOut(ReadCeiling(CSearchKey(key).Get()), key, data); }
    int32_t GetCeiling(TRef key, T*& pData)
    {
        return PointOut(ReadCeiling(CSearchKey(key).Get()), key, pData);
    }
    // The greatest key not above the given one (duplicates: an equal key's
    // sequence-0 row, else the last row of the next smaller key).
    int32_t GetFloor(TRef key, T& data) { return CopyOut(ReadFloor(CSearchKey(key).Get()), key, data); }

    // Duplicates only: step through the rows in key and sequence order.
    int32_t GetNextDuplicate(TRef key, T& data, uint32_t& uiSequence)
    {
        return CopyOut(ReadNextDuplicate(CSearchKey(key).Get(), uiSequence), key, data, uiSequence);
    }
    int32_t GetPrevDuplicate(TRef key, T& data, uint32_t& uiSequence)
    {
        return CopyOut(ReadPrevDuplicate(CSearchKey(key).Get(), uiSequence), key, data, uiSequence);
    }
    // The last row of the greatest key.
    int32_t GetLast(TRef key, T& data, uint32_t& uiSequence)
    {
        return CopyOut(ReadLast(), key, data, uiSequence);
    }

    // Reads in list order: the head, then the row at the cursor's next.
    int32_t GetHead(TRef key, T& data) { return CopyOut(ReadHead(), key, data); }
    int32_t GetHead(TRef key, T*& pData) { return PointOut(ReadHead(), key, pData); }
    int32_t GetNextInList(TRef key, T& data) { return CopyOut(ReadNextInList(), key, data); }
    int32_t GetNextInList(TRef key, T*& pData) { return PointOut(ReadNextInList(), key, pData); }

    void Clear()
    {
        if (GetCount() <= 0) {
            return;
        }
        for (TMemDbsRow* pRow = GetHeadRow(); pRow != nullptr; pRow = pRow->pNext) {
            DestroyContents(pRow);
        }
        ResetStorage();
    }

private:
    static constexpr size_t AlignUp(size_t n, size_t uiAlign)
    {
        return (n + uiAlign - 1) / uiAlign * uiAlign;
    }
    static constexpr size_t kKeyOffset = AlignUp(sizeof(TMemDbsRow), alignof(TStored));
    static constexpr size_t kDataOffset = AlignUp(kKeyOffset + sizeof(TStored), alignof(T));
    static constexpr size_t kRowSize = kDataOffset + sizeof(T);
    static_assert(alignof(TStored) <= 8 && alignof(T) <= 8, "rows are 8-byte aligned");

    static std::unique_ptr<CMemDbsKey> MakeKey(uint32_t uiKind)
    {
        if (uiKind == eMemDbsDuplicates) {
            return std::make_unique<CMemDbsDup<K>>();
        }
        return std::make_unique<K>();
    }

    static void* KeyAddress(TMemDbsRow* pRow) { return reinterpret_cast<char*>(pRow) + kKeyOffset; }
    static void* DataAddress(TMemDbsRow* pRow) { return reinterpret_cast<char*>(pRow) + kDataOffset; }
    static const TStored& KeyOf(const TMemDbsRow* pRow)
    {
        return *std::launder(
            reinterpret_cast<const TStored*>(reinterpret_cast<const char*>(pRow) + kKeyOffset));
    }
    static T& DataOf(const TMemDbsRow* pRow)
    {
        return *std::launder(
            reinterpret_cast<T*>(reinterpret_cast<char*>(const_cast<TMemDbsRow*>(pRow)) + kDataOffset));
    }

    // The search form of a key variable the caller passed by reference; a
    // text buffer is searched through a pointer to its text.
    class CSearchKey
    {
    public:
        explicit CSearchKey(TRef key)
        {
            if constexpr (std::is_pointer_v<TRef>) {
                m_text = key;
                m_pKey = &m_text;
            } else {
                m_pKey = &key;
            }
        }
        const void* Get() const { return m_pKey; }

    private:
        std::conditional_t<std::is_pointer_v<TRef>, TValue, char> m_text {};
        const void* m_pKey;
    };

    // A walk mostly passes back the key it was handed last: when the key
    // type can tell cheaply that it is that row's key, no comparison is made.
    TMemDbsRow* ReadNextAfter(TRef key)
    {
        const CSearchKey search(key);
        if constexpr (requires(const TStored& stored, TRef value) { K::IsSameValue(stored, value); }) {
            const TMemDbsRow* pOrderRow = GetOrderRow();
            if (pOrderRow != nullptr && K::IsSameValue(KeyOf(pOrderRow), key)) {
                if (IsReplayingUniqueKeys()) {
                    return StepReplay();
                }
                return ReadNext(search.Get(), true);
            }
        }
        return ReadNext(search.Get(), false);
    }

    static int32_t CopyOut(const TMemDbsRow* pRow, T& data)
    {
        if (pRow == nullptr) {
            return 0;
        }
        data = DataOf(pRow);
        return 1;
    }
    static int32_t PointOut(const TMemDbsRow* pRow, T*& pData)
    {
        if (pRow == nullptr) {
            return 0;
        }
        pData = &DataOf(pRow);
        return 1;
    }
    static int32_t CopyOut(const TMemDbsRow* pRow, TRef key, T& data)
    {
        if (pRow == nullptr) {
            return 0;
        }
        K::GetKey(key, KeyOf(pRow));
        data = DataOf(pRow);
        return 1;
    }
    static int32_t PointOut(const TMemDbsRow* pRow, TRef key, T*& pData)
    {
        if (pRow == nullptr) {
            return 0;
        }
        K::GetKey(key, KeyOf(pRow));
        pData = &DataOf(pRow);
        return 1;
    }
    static int32_t CopyOut(const TMemDbsRow* pRow, TRef key, T& data, uint32_t& uiSequence)
    {
        if (pRow == nullptr) {
            return 0;
        }
        uiSequence = pRow->uiSequence;
        return CopyOut(pRow, key, data);
    }

    static void DestroyContents(TMemDbsRow* pRow)
    {
        std::destroy_at(&KeyOf(pRow));
        std::destroy_at(&DataOf(pRow));
    }
    int32_t Destroy(TMemDbsRow* pRow)
    {
        if (pRow == nullptr) {
            return 0;
        }
        DestroyContents(pRow);
        FreeRow(pRow);
        return 1;
    }
};

} // namespace Zeq::Ng
