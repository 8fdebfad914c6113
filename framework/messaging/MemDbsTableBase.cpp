/*
 * Keeps rows in a radix index by key digits and, at the same time, in a doubly linked list with a
 * cursor. Adding walks the index to a free slot, splits a branch where two keys part, then links
 * the row into the list; removal undoes both and folds chains that lead to a single row. Reads go
 * by exact key, by nearest key, by key order or along the list, and a row found by a read moves
 * the cursor. With duplicates, the search sequence in m_pDup is shared state that must be set
 * before each index walk. A full ordered walk records its rows, so that later walks can replay
 * them without touching the index.
 */
#include "framework/messaging/MemDbsTableBase.h"

#include "framework/messaging/MemDbsDup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Zeq::Ng {
namespace {

// The top bit of a node's count word marks the node that starts a group of rows with one key. It
// keeps the word non-zero, so such a node is not taken for a row.
constexpr uint32_t kBoundaryBit = 0x80000000u;
constexpr uint32_t kCountMask = 0x7FFFFFFFu;
constexpr uint32_t kBehindAll = CMemDbsDupSequence::kBehindAll;

// A node is a child count word followed by its slots; a slot is empty, a
// node or a row, and a row's first word is 0 where a node's count is not.
uint32_t& CountOf(void* pNode)
{
    return *static_cast<uint32_t*>(pNode);
}

// The count fills a whole pointer's width although it is a 32-bit word, which keeps the slots
// behind it pointer aligned.
void** SlotsOf(void* pNode)
{
    return reinterpret_cast<void**>(static_cast<char*>(pNode) + sizeof(void*));
}

// Index slots carry no type tag, so this test alone tells a row from a node. It must not be
// applied to the root, whose count is 0 while the table is empty.
bool IsRow(const void* p)
{
    return *static_cast<const uint32_t*>(p) == 0;
}

bool IsBoundary(void* pNode)
{
    return (CountOf(pNode) & kBoundaryBit) != 0;
}

[[noreturn]] void Fatal(const char* pszWhat)
{
    std::fprintf(stderr, "in-memory table: %s\n", pszWhat);
    std::abort();
}

} // namespace

CMemDbsTableBase::CMemDbsTableBase(
    uint32_t uiKind, std::unique_ptr<CMemDbsKey> pKey, uint32_t uiKeyOffset, uint32_t uiRowSize)
    : m_pKey(std::move(pKey))
    , m_uiKind(uiKind)
    , m_uiKeyOffset(uiKeyOffset)
{
    // The layout has to be set up before the level counts and fan-outs are read from the key.
    m_pKey->InitLayout();
    m_pDup = m_pKey->GetDupSequence();
    m_iLevelCount = m_pKey->GetLevelCount();
    m_iBaseLevelCount = m_pKey->GetBaseLevelCount();
    m_iFanOut = m_pKey->GetFanOut(0);
    // All nodes have the size given by level 0's fan-out, so a digit from a wider level would
    // index past a node's last slot.
    for (int32_t i = 1; i < m_iLevelCount; ++i) {
        if (m_pKey->GetFanOut(i) > m_iFanOut) {
            Fatal("a key layout wider below than at its first level");
        }
    }
    // One pointer-sized place for the count plus the slots: with 8-byte pointers and a fan-out of
    // 16 that is 8 * 17 = 136 bytes.
    m_uiNodeSize = static_cast<uint32_t>(sizeof(void*) * (1 + m_iFanOut));
    // Rows hold pointers and objects of their own alignment, nodes hold
    // pointers: both pools hand out 8-byte aligned records.
    if (!m_rowPool.Init(uiRowSize, false, true) || !m_nodePool.Init(m_uiNodeSize, true, true)) {
        Fatal("the system's pages do not fit the record pools");
    }
    // make_unique zeroes the array, which makes the root an empty node. It does not come from the
    // node pool, so removal must not free it and ResetStorage clears it separately.
    m_pRoot = std::make_unique<void*[]>(1 + m_iFanOut);
    m_ppWalkNode = std::make_unique<void*[]>(m_iLevelCount + 1);
    m_puiWalkDigit = std::make_unique<uint32_t[]>(m_iLevelCount + 1);
    m_ppOrderNode = std::make_unique<void*[]>(m_iLevelCount + 1);
    m_puiOrderSlot = std::make_unique<uint32_t[]>(m_iLevelCount + 1);
}

// Releases only the records' memory; no destructor of a key or data object runs here.
CMemDbsTableBase::~CMemDbsTableBase()
{
    m_nodePool.FreeAll();
    m_rowPool.FreeAll();
}

void CMemDbsTableBase::GetMemoryUsage(TMemDbsPoolStatistics& nodes, TMemDbsPoolStatistics& rows) const
{
    m_nodePool.GetStatistics(nodes);
    m_rowPool.GetStatistics(rows);
}

// The zeroed count word would read as a row, so BuildChain sets a count in each node before the
// chain is hung into the index.
void* CMemDbsTableBase::NewNode()
{
    void* pNode = m_nodePool.Alloc();
    std::memset(pNode, 0, m_uiNodeSize);
    return pNode;
}

// Orders by key first and by sequence second. The sequence compared against is whatever the caller
// left in uiSearchSequence, not an argument, so a stale value there changes the result.
int32_t CMemDbsTableBase::CompareRow(const TMemDbsRow* pRow, const void* pKey)
{
    const int32_t iCompare = m_pKey->Compare(StoredKey(pRow), pKey);
    if (iCompare != 0 || m_pDup == nullptr) {
        return iCompare;
    }
    return CompareValues(pRow->uiSequence, m_pDup->uiSearchSequence);
}

// Follows the outermost filled slot of each node down to a row. pNode must be a row or a node with
// a row below it; given a row, it returns that row at once.
TMemDbsRow* CMemDbsTableBase::EdgeRow(void* pNode, bool bRightmost) const
{
    while (!IsRow(pNode)) {
        void** ppSlots = SlotsOf(pNode);
        void* pNext = nullptr;
        if (bRightmost) {
            for (int32_t i = m_iFanOut - 1; i >= 0 && pNext == nullptr; --i) {
                pNext = ppSlots[i];
            }
        } else {
            for (int32_t i = 0; i < m_iFanOut && pNext == nullptr; ++i) {
                pNext = ppSlots[i];
            }
        }
        pNode = pNext;
    }
    return static_cast<TMemDbsRow*>(pNode);
}

// Nodes for the levels iFrom to iTo along the walk digits; the last one,
// pBottom, gets the two children that part there.
void* CMemDbsTableBase::BuildChain(int32_t iFrom, int32_t iTo, void*& pBottom)
{
    void* pTop = NewNode();
    void* pNode = pTop;
    for (int32_t iLevel = iFrom; iLevel < iTo; ++iLevel) {
        void* pNext = NewNode();
        CountOf(pNode) = 1;
        SlotsOf(pNode)[m_puiWalkDigit[iLevel]] = pNext;
        pNode = pNext;
    }
    CountOf(pNode) = 2;
    pBottom = pNode;
    return pTop;
}

// On 1 the slot handed out is still empty but already counted in its node, so the caller must
// store a row there before the index is used again. On 0 nothing was changed and pOutNode holds
// the stored row that no digit could tell from the new one.
int32_t CMemDbsTableBase::AddIndexEntry(const void* pKey, void*& pOutNode, int32_t& iOutSlot)
{
    CMemDbsKey& key = *m_pKey;
    key.BeginWalk();
    void* pNode = m_pRoot.get();
    int32_t iLevel = 0;
    uint32_t uiDigit = key.GetDigit(pKey, 0);
    for (;;) {
        void* pChild = SlotsOf(pNode)[uiDigit];
        if (pChild == nullptr) {
            ++CountOf(pNode);
            pOutNode = pNode;
            iOutSlot = static_cast<int32_t>(uiDigit);
            return 1;
        }
        if (IsRow(pChild)) {
            return SplitAtRow(
                pKey, pNode, uiDigit, iLevel, static_cast<TMemDbsRow*>(pChild), pOutNode, iOutSlot);
        }
        if (IsBoundary(pChild)) {
            // The group of one key: the boundary skips base digits, so the
            // key itself decides whether this is the key's group.
            TMemDbsRow* pLast = EdgeRow(pChild, true);
            if (key.Compare(StoredKey(pLast), pKey) != 0) {
                return SplitAtGroup(pKey, pNode, uiDigit, iLevel, pChild, pOutNode, iOutSlot);
            }
            // A new duplicate goes behind the others: with sequences 0, 1 and 2 stored it becomes
            // 3. This has to happen before the next GetDigit, since the levels below the boundary
            // part the rows by sequence.
            if (m_pDup->uiSearchSequence == kBehindAll) {
                m_pDup->uiSearchSequence = pLast->uiSequence + 1;
            }
            // A boundary node may hang at any base level, but its slots are chosen by the first
            // sequence digit. With 8 base levels, a group hanging from a level 2 node continues at
            // level 8, not 3.
            iLevel = m_iBaseLevelCount;
        } else {
            ++iLevel;
        }
        pNode = pChild;
        uiDigit = key.GetDigit(pKey, iLevel);
    }
}

// Handles a slot already taken by a row. Three cases set the range of levels searched for a
// difference: inside a group the sequence digits below this level, for an equal key all sequence
// digits under a new boundary node, and for different keys the base digits only.
int32_t CMemDbsTableBase::SplitAtRow(const void* pKey, void* pNode, uint32_t uiDigit, int32_t iLevel,
    TMemDbsRow* pRow, void*& pOutNode, int32_t& iOutSlot)
{
    CMemDbsKey& key = *m_pKey;
    int32_t iFrom = iLevel + 1;
    int32_t iLimit = m_iLevelCount;
    bool bBoundary = false;
    if (m_pDup != nullptr) {
        // From the base level count on, the walk has passed a boundary node, where the keys were
        // found equal, so only the sequences can differ.
        if (iLevel >= m_iBaseLevelCount) {
            m_pDup->uiStoredSequence = pRow->uiSequence; // a member of a group
        } else if (key.Compare(StoredKey(pRow), pKey) == 0) {
            // The key's second row: the two form a group below a boundary node.
            m_pDup->uiStoredSequence = pRow->uiSequence;
            // The stored row was the key's only one, so a row added behind it takes the next
            // number, for example 1 after 0.
            if (m_pDup->uiSearchSequence == kBehindAll) {
                m_pDup->uiSearchSequence = pRow->uiSequence + 1;
            }
            iFrom = m_iBaseLevelCount;
            bBoundary = true;
        } else {
            iLimit = m_iBaseLevelCount; // different keys part on their own digits
        }
    }
    return SplitFrom(pKey, pNode, uiDigit, iFrom, iLimit, pRow, pRow, bBoundary, pOutNode, iOutSlot);
}

// The group moves as a whole: its boundary node becomes one child of the new chain's bottom node
// and the new row the other. The search stops at the base levels because the two keys are known to
// differ.
int32_t CMemDbsTableBase::SplitAtGroup(const void* pKey, void* pNode, uint32_t uiDigit, int32_t iLevel,
    void* pGroup, void*& pOutNode, int32_t& iOutSlot)
{
    return SplitFrom(pKey, pNode, uiDigit, iLevel + 1, m_iBaseLevelCount, EdgeRow(pGroup, true), pGroup,
        false, pOutNode, iOutSlot);
}

int32_t CMemDbsTableBase::SplitFrom(const void* pKey, void* pNode, uint32_t uiDigit, int32_t iFrom,
    int32_t iLimit, const TMemDbsRow* pStored, void* pOld, bool bBoundary, void*& pOutNode, int32_t& iOutSlot)
{
    CMemDbsKey& key = *m_pKey;
    int32_t iPart = iFrom;
    uint32_t uiNew = 0;
    uint32_t uiOld = 0;
    // The shared digits are noted on the way because BuildChain needs them to choose the slots of
    // the nodes above the parting level.
    for (; iPart < iLimit; ++iPart) {
        uiNew = key.GetDigit(pKey, iPart);
        uiOld = key.GetStoredDigit(StoredKey(pStored), iPart);
        m_puiWalkDigit[iPart] = uiNew;
        if (uiNew != uiOld) {
            break;
        }
    }
    // No digit differs, so both stand for the same entry. Returning before any node is made leaves
    // the index as it was.
    if (iPart >= iLimit) {
        pOutNode = const_cast<TMemDbsRow*>(pStored);
        return 0;
    }
    void* pBottom;
    void* pTop = BuildChain(iFrom, iPart, pBottom);
    if (bBoundary) {
        CountOf(pTop) |= kBoundaryBit;
    }
    // The chain replaces the old child in one slot, so pNode's own count stays the same.
    SlotsOf(pNode)[uiDigit] = pTop;
    SlotsOf(pBottom)[uiOld] = pOld;
    pOutNode = pBottom;
    iOutSlot = static_cast<int32_t>(uiNew);
    return 1;
}

// Takes the entry out of the index only; the row's memory, list links and sequence are left for
// the caller. Returns 0 with the index unchanged when there is no match.
int32_t CMemDbsTableBase::RemoveIndexEntry(const void* pKey, TMemDbsRow*& pOutRow)
{
    CMemDbsKey& key = *m_pKey;
    key.BeginWalk();
    void* pNode = m_pRoot.get();
    int32_t iLevel = 0;
    uint32_t uiDigit = key.GetDigit(pKey, 0);
    int32_t iDepth = 0;
    void* pChild;
    for (;;) {
        pChild = SlotsOf(pNode)[uiDigit];
        if (pChild == nullptr) {
            return 0;
        }
        // The path is kept by depth rather than by level, since a boundary node skips levels and
        // the folding below climbs node by node.
        m_ppWalkNode[iDepth] = pNode;
        m_puiWalkDigit[iDepth] = uiDigit;
        if (IsRow(pChild)) {
            break;
        }
        iLevel = IsBoundary(pChild) ? m_iBaseLevelCount : iLevel + 1;
        uiDigit = key.GetDigit(pKey, iLevel);
        ++iDepth;
        pNode = pChild;
    }
    auto* pRow = static_cast<TMemDbsRow*>(pChild);
    // A row sits at the first level where it parted from its neighbours, so the walk has tested
    // only some of its digits and the full comparison decides.
    if (CompareRow(pRow, pKey) != 0) {
        return 0;
    }
    pOutRow = pRow;
    SlotsOf(pNode)[uiDigit] = nullptr;
    --CountOf(pNode);
    // A node left with a single row gives way to it; a boundary node's word
    // never reads 1, so a group is not collapsed here.
    if (iDepth == 0 || CountOf(pNode) != 1) {
        return 1;
    }
    void* pRemaining = nullptr;
    for (int32_t i = 0; i < m_iFanOut && pRemaining == nullptr; ++i) {
        pRemaining = SlotsOf(pNode)[i];
    }
    // Only a row may move up. Walks work out the level from the steps taken, so a node hung higher
    // would have its slots read with the wrong digit.
    if (!IsRow(pRemaining)) {
        return 1;
    }
    m_nodePool.Free(pNode);
    // Nodes above that led only to this one go too. If a chain for levels 3 to 5 loses one of its
    // two rows, the nodes for 5, 4 and 3 are freed and the other row returns to the slot above.
    // The mask lets a boundary node go as well, since a single row needs no group. The root at
    // depth 0 ends the climb.
    for (--iDepth; iDepth > 0; --iDepth) {
        void* pAbove = m_ppWalkNode[iDepth];
        if ((CountOf(pAbove) & kCountMask) != 1) {
            break;
        }
        m_nodePool.Free(pAbove);
    }
    SlotsOf(m_ppWalkNode[iDepth])[m_puiWalkDigit[iDepth]] = pRemaining;
    return 1;
}

// Entering a group needs no key comparison here, unlike in AddIndexEntry: a row of another key is
// turned down by CompareRow at the end. With duplicates, the caller sets the sequence to look for
// first.
int32_t CMemDbsTableBase::Lookup(const void* pKey, TMemDbsRow*& pOutRow)
{
    CMemDbsKey& key = *m_pKey;
    key.BeginWalk();
    void* pNode = m_pRoot.get();
    int32_t iLevel = 0;
    uint32_t uiDigit = key.GetDigit(pKey, 0);
    for (;;) {
        void* pChild = SlotsOf(pNode)[uiDigit];
        if (pChild == nullptr) {
            return 0;
        }
        if (IsRow(pChild)) {
            auto* pRow = static_cast<TMemDbsRow*>(pChild);
            if (CompareRow(pRow, pKey) != 0) {
                return 0;
            }
            pOutRow = pRow;
            return 1;
        }
        iLevel = IsBoundary(pChild) ? m_iBaseLevelCount : iLevel + 1;
        uiDigit = key.GetDigit(pKey, iLevel);
        pNode = pChild;
    }
}

int32_t CMemDbsTableBase::FindFloorNode(const void* pKey, TMemDbsRow*& pRow, int32_t iOrEqual)
{
    return FindNear(pKey, pRow, iOrEqual, true);
}

int32_t CMemDbsTableBase::FindCeilingNode(const void* pKey, TMemDbsRow*& pRow, int32_t iOrEqual)
{
    return FindNear(pKey, pRow, iOrEqual, false);
}

// The walk arrays are indexed by level here. The walk follows the key's
// digits as far as they lead, then backs up to the nearest subtree on the
// asked side and takes its outermost row.
int32_t CMemDbsTableBase::FindNear(const void* pKey, TMemDbsRow*& pOutRow, int32_t iOrEqual, bool bFloor)
{
    CMemDbsKey& key = *m_pKey;
    key.BeginWalk();
    int32_t iLevel = 0;
    int32_t iBoundaryParent = -1;
    void* pNode = m_pRoot.get();
    uint32_t uiDigit = key.GetDigit(pKey, 0);
    m_puiWalkDigit[0] = uiDigit;
    for (;;) {
        m_ppWalkNode[iLevel] = pNode;
        void* pChild = SlotsOf(pNode)[uiDigit];
        if (pChild == nullptr) {
            break;
        }
        if (IsRow(pChild)) {
            auto* pRow = static_cast<TMemDbsRow*>(pChild);
            const int32_t iCompare = CompareRow(pRow, pKey);
            // The row lies in the key's own slot, so when it is on the asked side it is nearer
            // than anything in the slots beside it.
            if ((bFloor ? iCompare < 0 : iCompare > 0) || (iOrEqual != 0 && iCompare == 0)) {
                pOutRow = pRow;
                return 1;
            }
            break;
        }
        if (IsBoundary(pChild)) {
            // Another key's group lies wholly on one side of the key.
            const int32_t iCompare = key.Compare(StoredKey(EdgeRow(pChild, false)), pKey);
            if (iCompare != 0) {
                if (bFloor ? iCompare < 0 : iCompare > 0) {
                    pOutRow = EdgeRow(pChild, bFloor);
                    return 1;
                }
                break;
            }
            // The levels between here and the base level are not written on this walk, so their
            // entries in the walk arrays may be left from an earlier one. The parent's level is
            // kept to jump back over them.
            iBoundaryParent = iLevel;
            iLevel = m_iBaseLevelCount;
        } else {
            ++iLevel;
        }
        uiDigit = key.GetDigit(pKey, iLevel);
        m_puiWalkDigit[iLevel] = uiDigit;
        pNode = pChild;
    }
    // Example: with digit 5 taken and slots 2 and 7 filled, a floor search takes the rightmost row
    // below slot 2 and a ceiling search the leftmost row below slot 7. With nothing on that side,
    // the search goes on one node up.
    for (;;) {
        void* pWalk = m_ppWalkNode[iLevel];
        void** ppSlots = SlotsOf(pWalk);
        const auto iDigit = static_cast<int32_t>(m_puiWalkDigit[iLevel]);
        if (bFloor) {
            for (int32_t i = iDigit - 1; i >= 0; --i) {
                if (ppSlots[i] != nullptr) {
                    pOutRow = EdgeRow(ppSlots[i], true);
                    return 1;
                }
            }
        } else {
            for (int32_t i = iDigit + 1; i < m_iFanOut; ++i) {
                if (ppSlots[i] != nullptr) {
                    pOutRow = EdgeRow(ppSlots[i], false);
                    return 1;
                }
            }
        }
        // From a boundary node at level 8 hanging from level 2 this returns to 2. Going below
        // level 0 means that no row lies on the asked side.
        iLevel = IsBoundary(pWalk) ? iBoundaryParent : iLevel - 1;
        if (iLevel < 0) {
            return 0;
        }
    }
}

// Scans the root's slots itself, because EdgeRow would take an empty root for a row.
int32_t CMemDbsTableBase::FindLastLeaf(TMemDbsRow*& pRow)
{
    void** ppSlots = SlotsOf(m_pRoot.get());
    for (int32_t i = m_iFanOut - 1; i >= 0; --i) {
        if (ppSlots[i] != nullptr) {
            pRow = EdgeRow(ppSlots[i], true);
            return 1;
        }
    }
    return 0;
}

// In the list A B C with the cursor on B, its neighbours are A and C: after-cursor gives A N B C
// and before-cursor A B N C. After B was removed, both put N between A and C. Without a previous
// row, after-cursor inserts at the head; without a next row, before-cursor appends at the tail.
// The cursor ends up on the new row.
void CMemDbsTableBase::LinkRow(TMemDbsRow* pRow, int32_t iPosition)
{
    TMemDbsRow* pPrevious = m_pCursorPrevious;
    TMemDbsRow* pNext = m_pCursorNext;
    if (iPosition == eMemDbsAfterCursor && pPrevious != nullptr) {
        pRow->pPrevious = pPrevious;
        pRow->pNext = pPrevious->pNext;
        if (pRow->pNext != nullptr) {
            m_pCursorNext = pRow->pNext;
            pRow->pNext->pPrevious = pRow;
        } else {
            m_pTail = pRow;
        }
        pPrevious->pNext = pRow;
    } else if (iPosition == eMemDbsBeforeCursor && pNext != nullptr) {
        pRow->pNext = pNext;
        pRow->pPrevious = pNext->pPrevious;
        if (pRow->pPrevious != nullptr) {
            m_pCursorPrevious = pRow->pPrevious;
            pRow->pPrevious->pNext = pRow;
        } else {
            m_pHead = pRow;
        }
        pNext->pPrevious = pRow;
    } else if (iPosition == eMemDbsHead || iPosition == eMemDbsAfterCursor) {
        pRow->pPrevious = nullptr;
        pRow->pNext = m_pHead;
        if (m_pHead != nullptr) {
            m_pHead->pPrevious = pRow;
        } else {
            m_pTail = pRow;
        }
        m_pCursorPrevious = nullptr;
        m_pCursorNext = m_pHead;
        m_pHead = pRow;
    } else {
        pRow->pNext = nullptr;
        pRow->pPrevious = m_pTail;
        if (m_pTail != nullptr) {
            m_pTail->pNext = pRow;
        } else {
            m_pHead = pRow;
        }
        m_pCursorPrevious = m_pTail;
        m_pCursorNext = nullptr;
        m_pTail = pRow;
    }
}

// Leaves the cursor between the removed row's neighbours, so ReadNextInList goes on with the row
// that followed it.
void CMemDbsTableBase::UnlinkRow(TMemDbsRow* pRow)
{
    if (m_pHead == pRow) {
        m_pHead = pRow->pNext;
    }
    if (m_pTail == pRow) {
        m_pTail = pRow->pPrevious;
    }
    m_pCursorPrevious = pRow->pPrevious;
    if (m_pCursorPrevious != nullptr) {
        m_pCursorPrevious->pNext = pRow->pNext;
    }
    m_pCursorNext = pRow->pNext;
    if (m_pCursorNext != nullptr) {
        m_pCursorNext->pPrevious = pRow->pPrevious;
    }
}

// Finds the slot first and allocates only on success, so a refused key costs no row. The row is in
// the index and the list before its key exists, so the caller must construct the key before the
// next index operation.
TMemDbsRow* CMemDbsTableBase::AddRow(const void* pKey, int32_t iPosition, TMemDbsRow*& pExisting)
{
    EndOrderWalk();
    if (m_pDup != nullptr) {
        m_pDup->uiSearchSequence = kBehindAll;
    }
    void* pNode;
    int32_t iSlot;
    if (AddIndexEntry(pKey, pNode, iSlot) == 0) {
        DropOrder();
        // In tables without duplicates, a failed AddIndexEntry hands back the stored row in place
        // of a node.
        pExisting = m_pDup == nullptr ? static_cast<TMemDbsRow*>(pNode) : nullptr;
        return nullptr;
    }
    auto* pRow = static_cast<TMemDbsRow*>(m_rowPool.Alloc());
    pRow->uiMarker = 0;
    pRow->uiSequence = 0;
    // If the sequence still reads kBehindAll, no row of this key was met and the new one keeps 0.
    if (m_pDup != nullptr && m_pDup->uiSearchSequence != kBehindAll) {
        pRow->uiSequence = m_pDup->uiSearchSequence;
    }
    SlotsOf(pNode)[iSlot] = pRow;
    LinkRow(pRow, iPosition);
    ++m_iCount;
    // The key is passed separately because the row's own copy is not constructed yet.
    OrderRowAdded(pRow, pKey);
    return pRow;
}

// The row is still counted in m_iCount until FreeRow. In a table with duplicates this takes
// sequence 0, the one FindExact looks for.
TMemDbsRow* CMemDbsTableBase::TakeRow(const void* pKey)
{
    if (m_pDup != nullptr) {
        return TakeDuplicate(pKey, 0);
    }
    EndOrderWalk();
    TMemDbsRow* pRow;
    if (RemoveIndexEntry(pKey, pRow) == 0) {
        DropOrder();
        return nullptr;
    }
    OrderRowRemoved(pRow, pKey);
    UnlinkRow(pRow);
    return pRow;
}

// Keeps a key's sequences without gaps: taking 1 out of 0, 1, 2, 3 turns row 3 into the new 1 and
// leaves 0, 1, 2. AddIndexEntry can therefore number a new row as the highest plus one, and
// sequence 0 exists while the key has rows. Only the moved row's number and index place change,
// not its position in the list.
TMemDbsRow* CMemDbsTableBase::TakeDuplicate(const void* pKey, uint32_t uiSequence)
{
    DropOrder();
    if (m_pDup == nullptr) {
        return nullptr;
    }
    TMemDbsRow* pRow;
    m_pDup->uiSearchSequence = uiSequence;
    if (RemoveIndexEntry(pKey, pRow) == 0) {
        return nullptr;
    }
    // The key's highest sequence moves into the freed one.
    TMemDbsRow* pLast;
    m_pDup->uiSearchSequence = kBehindAll;
    // Searching strictly below a place behind all the key's rows finds its highest one. If the key
    // has no row left, the result may be another key's row, hence the comparison; if the freed
    // sequence was the highest, nothing moves.
    if (FindFloorNode(pKey, pLast, 0) != 0 && pLast->uiSequence > uiSequence
        && m_pKey->Compare(StoredKey(pLast), pKey) == 0) {
        TMemDbsRow* pMoved;
        // The row has to leave the index under its old number, so uiSequence is overwritten only
        // after it has its new slot.
        m_pDup->uiSearchSequence = pLast->uiSequence;
        RemoveIndexEntry(pKey, pMoved);
        // If the highest is 1, the freed one was 0 and the key has no other row left, so the row
        // goes back in like the first of a new key.
        m_pDup->uiSearchSequence = pLast->uiSequence == 1 ? kBehindAll : uiSequence;
        void* pNode;
        int32_t iSlot;
        if (AddIndexEntry(pKey, pNode, iSlot) == 0) {
            Fatal("a duplicate lost its place in the index");
        }
        SlotsOf(pNode)[iSlot] = pLast;
        pLast->uiSequence = uiSequence;
    }
    UnlinkRow(pRow);
    return pRow;
}

void CMemDbsTableBase::FreeRow(TMemDbsRow* pRow)
{
    m_rowPool.Free(pRow);
    --m_iCount;
}

TMemDbsRow* CMemDbsTableBase::FindExact(const void* pKey)
{
    if (m_pDup != nullptr) {
        m_pDup->uiSearchSequence = 0;
    }
    TMemDbsRow* pRow;
    return Lookup(pKey, pRow) != 0 ? pRow : nullptr;
}

TMemDbsRow* CMemDbsTableBase::ReadExact(const void* pKey)
{
    return CursorOn(FindExact(pKey));
}

// Ends the walk under way but keeps rows recorded by a complete one. A recording broken off here
// is not marked complete, so the next ReadFirst starts it again.
void CMemDbsTableBase::EndOrderWalk()
{
    if (m_bOrderFromRows && m_uiOrderIndex >= m_uiOrderRowCount) {
        m_uiOrderEdits = 0; // a replay walked to the end: changes count from here
    }
    m_pOrderRow = nullptr;
    m_bOrderRecording = false;
    m_bOrderFromRows = false;
}

// The array itself stays allocated for the next recording; only its contents are given up.
void CMemDbsTableBase::DropOrder()
{
    EndOrderWalk();
    m_uiOrderRowCount = 0;
    m_uiOrderEdits = 0;
    m_bOrderRowsComplete = false;
}

// Binary search. With recorded keys 10, 20, 30 and the key 20, bAbove gives 2, the place to insert
// behind it, and otherwise 1, the place of the key itself. A key above all others gives the row
// count.
uint32_t CMemDbsTableBase::OrderRowBound(const void* pKey, bool bAbove)
{
    uint32_t uiLow = 0;
    uint32_t uiHigh = m_uiOrderRowCount;
    while (uiLow < uiHigh) {
        const uint32_t uiMiddle = uiLow + (uiHigh - uiLow) / 2;
        const int32_t iCompare = m_pKey->Compare(StoredKey(m_ppOrderRows[uiMiddle]), pKey);
        if (bAbove ? iCompare <= 0 : iCompare < 0) {
            uiLow = uiMiddle + 1;
        } else {
            uiHigh = uiMiddle;
        }
    }
    return uiLow;
}

// A few changes between walks cost a search and a move of the row
// pointers each, less than a walk down the index; more end the recording.
constexpr uint32_t kOrderEditsKept = 8;

// Eight changes are followed and the ninth gives the recording up, unless a replay to the end has
// reset the count in between.
void CMemDbsTableBase::OrderRowAdded(TMemDbsRow* pRow, const void* pKey)
{
    if (!m_bOrderRowsComplete || m_pDup != nullptr || m_uiOrderEdits == kOrderEditsKept) {
        DropOrder();
        return;
    }
    ++m_uiOrderEdits;
    // Growing by doubling keeps copies rare: a room of 20 becomes 40, and one below 8 becomes 16.
    if (m_uiOrderRowCount == m_uiOrderRowsRoom) {
        const uint32_t uiRoom = m_uiOrderRowsRoom < 8 ? 16 : m_uiOrderRowsRoom * 2;
        auto ppRows = std::make_unique_for_overwrite<TMemDbsRow*[]>(uiRoom);
        std::copy_n(m_ppOrderRows.get(), m_uiOrderRowCount, ppRows.get());
        m_ppOrderRows = std::move(ppRows);
        m_uiOrderRowsRoom = uiRoom;
    }
    const uint32_t uiAt = OrderRowBound(pKey, true);
    TMemDbsRow** ppAt = m_ppOrderRows.get() + uiAt;
    std::memmove(ppAt + 1, ppAt, (m_uiOrderRowCount - uiAt) * sizeof(TMemDbsRow*));
    *ppAt = pRow;
    ++m_uiOrderRowCount;
}

void CMemDbsTableBase::OrderRowRemoved(const TMemDbsRow* pRow, const void* pKey)
{
    if (!m_bOrderRowsComplete || m_pDup != nullptr || m_uiOrderEdits == kOrderEditsKept) {
        DropOrder();
        return;
    }
    const uint32_t uiAt = OrderRowBound(pKey, false);
    // The recorded row must be the very one removed; otherwise the array no longer matches the
    // index and is dropped.
    if (uiAt == m_uiOrderRowCount || m_ppOrderRows[uiAt] != pRow) {
        DropOrder();
        return;
    }
    ++m_uiOrderEdits;
    TMemDbsRow** ppAt = m_ppOrderRows.get() + uiAt;
    std::memmove(ppAt, ppAt + 1, (m_uiOrderRowCount - uiAt - 1) * sizeof(TMemDbsRow*));
    --m_uiOrderRowCount;
}

TMemDbsRow* CMemDbsTableBase::ReadFirst()
{
    if (m_bOrderRowsComplete) {
        // The index is as the last full walk found it, or the recorded rows
        // followed its changes since: step through them. Only a replay
        // walked to the end restarts the count of changes, so that repeated
        // GetFirst and Delete drop the rows after a few instead of moving
        // them all on every removal.
        if (m_bOrderFromRows && m_uiOrderIndex >= m_uiOrderRowCount) {
            m_uiOrderEdits = 0;
        }
        m_bOrderFromRows = true;
        m_uiOrderIndex = 0;
        m_pOrderRow = m_uiOrderRowCount == 0 ? nullptr : m_ppOrderRows[0];
        return CursorOn(m_pOrderRow);
    }
    m_bOrderFromRows = false;
    const auto uiCount = static_cast<uint32_t>(m_iCount);
    // Room for all rows is made up front, so that recording need not allocate in the middle of a
    // walk. Old contents need no copy, as the recorded count restarts at 0.
    if (m_uiOrderRowsRoom < uiCount) {
        m_ppOrderRows = std::make_unique_for_overwrite<TMemDbsRow*[]>(uiCount);
        m_uiOrderRowsRoom = uiCount;
    }
    m_uiOrderRowCount = 0;
    m_bOrderRecording = true;
    m_ppOrderNode[0] = m_pRoot.get();
    // OrderStep starts one slot right of the one noted, and this value plus 1 wraps to 0, so the
    // root is scanned from its first slot.
    m_puiOrderSlot[0] = static_cast<uint32_t>(-1);
    return CursorOn(OrderStep(0));
}

TMemDbsRow* CMemDbsTableBase::StepOrder()
{
    if (!m_bOrderFromRows) {
        return OrderStep(m_iOrderDepth);
    }
    ++m_uiOrderIndex;
    m_pOrderRow = m_uiOrderIndex < m_uiOrderRowCount ? m_ppOrderRows[m_uiOrderIndex] : nullptr;
    return m_pOrderRow;
}

// Takes the leftmost child below the slot chosen at iDepth down to a row,
// recording the path to it.
TMemDbsRow* CMemDbsTableBase::OrderDescend(int32_t iDepth, void* pChild)
{
    while (!IsRow(pChild)) {
        ++iDepth;
        m_ppOrderNode[iDepth] = pChild;
        void** ppSlots = SlotsOf(pChild);
        int32_t i = 0;
        while (i < m_iFanOut && ppSlots[i] == nullptr) {
            ++i;
        }
        if (i == m_iFanOut) {
            Fatal("an index node without children");
        }
        m_puiOrderSlot[iDepth] = static_cast<uint32_t>(i);
        pChild = ppSlots[i];
    }
    // The next step starts from this depth and climbs only as far as it must.
    m_iOrderDepth = iDepth;
    m_pOrderRow = static_cast<TMemDbsRow*>(pChild);
    return m_pOrderRow;
}

// The row after the path's one: the nearest node up the path with a child
// right of the slot taken, then that child's leftmost row.
TMemDbsRow* CMemDbsTableBase::OrderStep(int32_t iFromDepth)
{
    for (int32_t iDepth = iFromDepth; iDepth >= 0; --iDepth) {
        void** ppSlots = SlotsOf(m_ppOrderNode[iDepth]);
        for (int32_t i = static_cast<int32_t>(m_puiOrderSlot[iDepth] + 1); i < m_iFanOut; ++i) {
            if (ppSlots[i] != nullptr) {
                m_puiOrderSlot[iDepth] = static_cast<uint32_t>(i);
                TMemDbsRow* pRow = OrderDescend(iDepth, ppSlots[i]);
                if (m_bOrderRecording) {
                    // Never more rows than the count at the walk's start, as
                    // the index is unchanged while it records.
                    m_bOrderRecording = m_uiOrderRowCount < m_uiOrderRowsRoom;
                    if (m_bOrderRecording) {
                        m_ppOrderRows[m_uiOrderRowCount++] = pRow;
                    }
                }
                return pRow;
            }
        }
    }
    m_pOrderRow = nullptr;
    // A walk from the first row to the end has met every row in order.
    m_bOrderRowsComplete = m_bOrderRecording;
    m_bOrderRecording = false;
    return nullptr;
}

TMemDbsRow* CMemDbsTableBase::ReadLast()
{
    TMemDbsRow* pRow;
    return FindLastLeaf(pRow) != 0 ? CursorOn(pRow) : nullptr;
}

// The sequence decides where the search stands among the key's duplicates, so it is set before the
// walk; tables without duplicates ignore it.
TMemDbsRow* CMemDbsTableBase::ReadNear(const void* pKey, uint32_t uiSequence, bool bFloor, int32_t iOrEqual)
{
    if (m_pDup != nullptr) {
        m_pDup->uiSearchSequence = uiSequence;
    }
    TMemDbsRow* pRow;
    return FindNear(pKey, pRow, iOrEqual, bFloor) != 0 ? CursorOn(pRow) : nullptr;
}

// Stepping applies only while pKey is the key of the row the walk handed out last. Once a search
// was needed, later calls search as well until ReadFirst starts a new walk.
TMemDbsRow* CMemDbsTableBase::ReadNext(const void* pKey, bool bOrderRowKey)
{
    if (m_pOrderRow == nullptr || (!bOrderRowKey && m_pKey->Compare(StoredKey(m_pOrderRow), pKey) != 0)) {
        // Another key: a search, which ends the walk's path and recording.
        m_pOrderRow = nullptr;
        m_bOrderRecording = false;
        m_bOrderFromRows = false;
        // Starting behind all the key's rows and excluding equality skips its duplicates and lands
        // on the next key.
        return ReadNear(pKey, kBehindAll, false, 0);
    }
    // Duplicates: past the key's other rows.
    TMemDbsRow* pRow = StepOrder();
    while (pRow != nullptr && m_pDup != nullptr && m_pKey->Compare(StoredKey(pRow), pKey) == 0) {
        pRow = StepOrder();
    }
    return CursorOn(pRow);
}

// Sequence 0 with equality allowed yields the first row of an equal key, or else the first row of
// the next higher one.
TMemDbsRow* CMemDbsTableBase::ReadCeiling(const void* pKey)
{
    return ReadNear(pKey, 0, false, 1);
}

// An equal key yields its row with sequence 0, but a lower key yields its highest sequence, since
// the search comes from above.
TMemDbsRow* CMemDbsTableBase::ReadFloor(const void* pKey)
{
    return ReadNear(pKey, 0, true, 1);
}

// Keys are not compared here: past the key's last duplicate the search runs on to the next key's
// first row.
TMemDbsRow* CMemDbsTableBase::ReadNextDuplicate(const void* pKey, uint32_t uiSequence)
{
    return m_pDup != nullptr ? ReadNear(pKey, uiSequence, false, 0) : nullptr;
}

// Below sequence 0 the search runs on to the last row of the next lower key.
TMemDbsRow* CMemDbsTableBase::ReadPrevDuplicate(const void* pKey, uint32_t uiSequence)
{
    return m_pDup != nullptr ? ReadNear(pKey, uiSequence, true, 0) : nullptr;
}

TMemDbsRow* CMemDbsTableBase::ReadHead()
{
    return CursorOn(m_pHead);
}

// At the end of the list this returns nullptr and leaves the cursor alone, so further calls give
// nullptr too.
TMemDbsRow* CMemDbsTableBase::ReadNextInList()
{
    return CursorOn(m_pCursorNext);
}

// Frees all nodes and rows at once, so each pointer into the pools has to be cleared with them:
// the root's slots, the recorded rows, the list ends and the cursor.
void CMemDbsTableBase::ResetStorage()
{
    m_nodePool.FreeAll();
    m_rowPool.FreeAll();
    std::memset(m_pRoot.get(), 0, m_uiNodeSize);
    DropOrder();
    m_pHead = nullptr;
    m_pTail = nullptr;
    m_pCursorNext = nullptr;
    m_pCursorPrevious = nullptr;
    m_iCount = 0;
}

} // namespace Zeq::Ng
