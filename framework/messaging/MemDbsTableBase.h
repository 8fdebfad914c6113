#pragma once
// The part of every in-memory table that does not depend on its key and
// data types: the radix index over the key descriptor's digits, whose
// leaves are the rows, the row list with its cursor, and the two record
// pools. CMemDbsTable adds the typed key and data. No lock: the owner
// serialises every call, reads included (they move the cursor).
#include "framework/messaging/MemDbsKey.h"
#include "framework/messaging/MemDbsRecordPool.h"

#include <cstdint>
#include <memory>

namespace Zeq::Ng {

class CMemDbsDupSequence;

// Fixed part of every row; the key and then the data follow it.
struct TMemDbsRow
{
    uint32_t uiMarker; // always 0: an index node holds its non-zero child count here
    uint32_t uiSequence; // duplicates: the row's number among the rows of its key
    TMemDbsRow* pPrevious;
    TMemDbsRow* pNext;
};

// What a second row of an equal key does.
enum EMemDbsTableKind : uint32_t {
    eMemDbsUnique = 0, // refused
    eMemDbsReplace = 1, // overwrites the existing row's data
    eMemDbsDuplicates = 2, // added, told apart by a sequence number
};

// Where Insert links the new row into the row list.
enum EMemDbsPosition : int32_t {
    eMemDbsHead = 0,
    eMemDbsTail = 1,
    eMemDbsAfterCursor = 2, // after the cursor's previous row
    eMemDbsBeforeCursor = 3, // before the cursor's next row
};

class CMemDbsTableBase
{
public:
    CMemDbsTableBase(const CMemDbsTableBase&) = delete;
    CMemDbsTableBase& operator=(const CMemDbsTableBase&) = delete;

    int32_t GetCount() const { return m_iCount; }
    uint32_t GetKind() const { return m_uiKind; }
    // The node pool's statistics, then the row pool's.
    void GetMemoryUsage(TMemDbsPoolStatistics& nodes, TMemDbsPoolStatistics& rows) const;

protected:
    CMemDbsTableBase(
        uint32_t uiKind, std::unique_ptr<CMemDbsKey> pKey, uint32_t uiKeyOffset, uint32_t uiRowSize);
    ~CMemDbsTableBase();

    const void* StoredKey(const TMemDbsRow* pRow) const
    {
        return reinterpret_cast<const char*>(pRow) + m_uiKeyOffset;
    }

    // A new row for the key, in the index and linked at the position, its
    // key and data still to be constructed. nullptr when the key is present
    // (pExisting is then its row in a unique or replacing table).
    TMemDbsRow* AddRow(const void* pKey, int32_t iPosition, TMemDbsRow*& pExisting);
    // The row of the key (duplicates: sequence 0, or the given sequence, the
    // highest sequence of the key moving into the freed one) taken out of the
    // index and the list; the caller destroys its key and data and frees it.
    TMemDbsRow* TakeRow(const void* pKey);
    TMemDbsRow* TakeDuplicate(const void* pKey, uint32_t uiSequence);
    void FreeRow(TMemDbsRow* pRow);

    // Reads; a row found puts the cursor on it.
    TMemDbsRow* FindExact(const void* pKey); // duplicates: sequence 0; cursor unchanged
    TMemDbsRow* ReadExact(const void* pKey);
    TMemDbsRow* ReadFirst();
    TMemDbsRow* ReadLast();
    // bOrderRowKey: the key is known to equal the key of the walk's last row.
    TMemDbsRow* ReadNext(const void* pKey, bool bOrderRowKey);
    TMemDbsRow* ReadCeiling(const void* pKey);
    TMemDbsRow* ReadFloor(const void* pKey);
    TMemDbsRow* ReadNextDuplicate(const void* pKey, uint32_t uiSequence);
    TMemDbsRow* ReadPrevDuplicate(const void* pKey, uint32_t uiSequence);
    TMemDbsRow* ReadHead();
    TMemDbsRow* ReadNextInList();

    // A walk through the recorded rows of a table without duplicates: the
    // row after the walk's last one is the next recorded row.
    bool IsReplayingUniqueKeys() const { return m_bOrderFromRows && m_pDup == nullptr; }
    TMemDbsRow* StepReplay()
    {
        ++m_uiOrderIndex;
        m_pOrderRow = m_uiOrderIndex < m_uiOrderRowCount ? m_ppOrderRows[m_uiOrderIndex] : nullptr;
        return CursorOn(m_pOrderRow);
    }

    TMemDbsRow* GetHeadRow() const { return m_pHead; }
    // The row the ordered walk handed out last, while the index is unchanged.
    const TMemDbsRow* GetOrderRow() const { return m_pOrderRow; }
    // Empties index, list and pools once the rows' keys and data are destroyed.
    void ResetStorage();

    // The radix index. Results are 1 or 0; see the table's description.
    int32_t AddIndexEntry(const void* pKey, void*& pNode, int32_t& iSlot);
    int32_t RemoveIndexEntry(const void* pKey, TMemDbsRow*& pRow);
    int32_t Lookup(const void* pKey, TMemDbsRow*& pRow);
    int32_t FindFloorNode(const void* pKey, TMemDbsRow*& pRow, int32_t iOrEqual);
    int32_t FindCeilingNode(const void* pKey, TMemDbsRow*& pRow, int32_t iOrEqual);
    int32_t FindLastLeaf(TMemDbsRow*& pRow);

private:
    void* NewNode();
    int32_t CompareRow(const TMemDbsRow* pRow, const void* pKey);
    TMemDbsRow* EdgeRow(void* pNode, bool bRightmost) const;
    void* BuildChain(int32_t iFrom, int32_t iTo, void*& pBottom);
    int32_t SplitAtRow(const void* pKey, void* pNode, uint32_t uiDigit, int32_t iLevel, TMemDbsRow* pRow,
        void*& pOutNode, int32_t& iOutSlot);
    int32_t SplitAtGroup(const void* pKey, void* pNode, uint32_t uiDigit, int32_t iLevel, void* pGroup,
        void*& pOutNode, int32_t& iOutSlot);
    // Hangs pOld (a row, or a group keyed like pStored) and the new key below
    // a chain from iFrom to their first differing digit before iLimit; 0,
    // with pStored, when none differs.
    int32_t SplitFrom(const void* pKey, void* pNode, uint32_t uiDigit, int32_t iFrom, int32_t iLimit,
        const TMemDbsRow* pStored, void* pOld, bool bBoundary, void*& pOutNode, int32_t& iOutSlot);
    int32_t FindNear(const void* pKey, TMemDbsRow*& pRow, int32_t iOrEqual, bool bFloor);
    TMemDbsRow* ReadNear(const void* pKey, uint32_t uiSequence, bool bFloor, int32_t iOrEqual);
    // The ordered walk's path: GetFirst and each GetNext from the row last
    // handed out step along it instead of searching from the root again.
    TMemDbsRow* OrderDescend(int32_t iDepth, void* pChild);
    TMemDbsRow* OrderStep(int32_t iFromDepth);
    // The walk's next row: from the recorded rows, else along the path.
    TMemDbsRow* StepOrder();
    // Any change of the index ends the walk and forgets its rows.
    void DropOrder();
    // A change ends the walk in progress; the rows a complete walk recorded
    // follow the first few changes after it (tables without duplicates),
    // so that the next walk still steps through them.
    void EndOrderWalk();
    void OrderRowAdded(TMemDbsRow* pRow, const void* pKey);
    void OrderRowRemoved(const TMemDbsRow* pRow, const void* pKey);
    // The first recorded row whose key is above the key, or not below it.
    uint32_t OrderRowBound(const void* pKey, bool bAbove);
    void LinkRow(TMemDbsRow* pRow, int32_t iPosition);
    void UnlinkRow(TMemDbsRow* pRow);
    TMemDbsRow* CursorOn(TMemDbsRow* pRow)
    {
        if (pRow != nullptr) {
            m_pCursorPrevious = pRow->pPrevious;
            m_pCursorNext = pRow->pNext;
        }
        return pRow;
    }

    std::unique_ptr<CMemDbsKey> m_pKey;
    CMemDbsDupSequence* m_pDup = nullptr; // duplicates only
    uint32_t m_uiKind;
    CMemDbsRecordPool m_nodePool;
    CMemDbsRecordPool m_rowPool;
    uint32_t m_uiKeyOffset;
    std::unique_ptr<void*[]> m_pRoot; // child count word, then the slots
    int32_t m_iLevelCount = 0;
    int32_t m_iBaseLevelCount = 0;
    int32_t m_iFanOut = 0; // slots of every node: level 0's fan-out
    uint32_t m_uiNodeSize = 0;
    TMemDbsRow* m_pHead = nullptr;
    TMemDbsRow* m_pTail = nullptr;
    TMemDbsRow* m_pCursorNext = nullptr;
    TMemDbsRow* m_pCursorPrevious = nullptr;
    int32_t m_iCount = 0;
    std::unique_ptr<void*[]> m_ppWalkNode;
    std::unique_ptr<uint32_t[]> m_puiWalkDigit;
    // Valid while the index is unchanged: any add or removal drops it.
    TMemDbsRow* m_pOrderRow = nullptr;
    int32_t m_iOrderDepth = 0;
    std::unique_ptr<void*[]> m_ppOrderNode;
    std::unique_ptr<uint32_t[]> m_puiOrderSlot;
    // The rows in key order, recorded by a walk from GetFirst to the end;
    // later walks of the unchanged index step through them.
    std::unique_ptr<TMemDbsRow*[]> m_ppOrderRows;
    uint32_t m_uiOrderRowsRoom = 0;
    uint32_t m_uiOrderRowCount = 0;
    uint32_t m_uiOrderIndex = 0;
    // Changes the recorded rows followed since they were last walked.
    uint32_t m_uiOrderEdits = 0;
    bool m_bOrderRecording = false;
    bool m_bOrderRowsComplete = false;
    bool m_bOrderFromRows = false;
};

} // namespace Zeq::Ng
