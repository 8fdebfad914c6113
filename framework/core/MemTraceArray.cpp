/*
 * Stores lines in a fixed ring of entries and chooses for each text between the entry's own buffer
 * and a heap block. Add fills the slot at uiNext and moves on, overwriting the oldest entry once
 * the ring is full; GetEntry turns an age into a slot. A non-null pHeap is what marks a text as
 * being on the heap, so Add keeps it in step with the place it copies to.
 */
#include "framework/core/MemTraceArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Zeq::Ng::LogTrace::MemTrace::Private {
namespace {

// The old text is not carried over, since Add overwrites it anyway. If malloc fails, pHeap is null
// and Add falls back to the inline buffer.
void SetHeapBlock(TTraceEntry& entry, uint32_t uiSize)
{
    std::free(entry.pHeap);
    entry.pHeap = static_cast<char*>(std::malloc(uiSize));
    entry.uiHeapCapacity = entry.pHeap != nullptr ? uiSize : 0;
}

} // namespace

// No constructor runs for the entries; Add relies on the zeroed memory for a null pHeap in a fresh
// slot.
CTraceArray::CTraceArray()
    // Zeroed pages cost nothing until an entry is written into them.
    : pEntries(static_cast<TTraceEntry*>(std::calloc(kCapacity, sizeof(TTraceEntry))))
{
}

CTraceArray::~CTraceArray()
{
    if (pEntries == nullptr) {
        return;
    }
    // Slots beyond uiCount were never filled and own no block.
    for (uint32_t i = 0; i < uiCount; ++i) {
        std::free(pEntries[i].pHeap);
    }
    std::free(pEntries);
}

void CTraceArray::Add(std::string_view sText, int64_t iTime, bool bDynamicBufferOnly)
{
    if (pEntries == nullptr) {
        return;
    }
    if (uiCount < kCapacity) {
        ++uiCount;
    } else {
        bContiguous = false;
    }
    TTraceEntry& entry = pEntries[uiNext];
    uiNext = (uiNext + 1) % kCapacity;

    const uint32_t uiNeeded = static_cast<uint32_t>(sText.size()) + 1;
    // uiNeeded counts the terminating zero: 298 characters need 299 bytes and stay inline, 299
    // need 300 and go to the heap. A block left from the slot's earlier text is freed, or GetText
    // would go on reading it.
    if (!bDynamicBufferOnly && uiNeeded < TTraceEntry::kInlineSize) {
        std::free(entry.pHeap);
        entry.pHeap = nullptr;
        entry.uiHeapCapacity = 0;
    } else if (!bDynamicBufferOnly) {
        if (entry.pHeap == nullptr || uiNeeded >= entry.uiHeapCapacity) {
            SetHeapBlock(entry, uiNeeded);
        }
    } else if (entry.pHeap == nullptr || uiNeeded >= entry.uiHeapCapacity) {
        // Blocks have at least 300 bytes here, so later short texts can reuse them.
        SetHeapBlock(entry, std::max(uiNeeded, TTraceEntry::kInlineSize));
    } else if (uiNeeded < TTraceEntry::kInlineSize && entry.uiHeapCapacity > TTraceEntry::kInlineSize) {
        // Shrinks a block left by a long text: "tiny" in a slot with 401 bytes gets a new block of
        // 300.
        SetHeapBlock(entry, TTraceEntry::kInlineSize);
    }
    char* pTarget = entry.pHeap != nullptr ? entry.pHeap : entry.acInline;
    uint32_t uiLength = static_cast<uint32_t>(sText.size());
    if (entry.pHeap == nullptr && uiNeeded > TTraceEntry::kInlineSize) {
        uiLength = TTraceEntry::kInlineSize - 1; // out of memory: keep what fits inline
    }
    std::memcpy(pTarget, sText.data(), uiLength);
    pTarget[uiLength] = '\0';
    entry.uiLength = uiLength;
    entry.iTime = iTime;
}

const TTraceEntry& CTraceArray::GetEntry(uint32_t i) const
{
    // After a wrap uiNext is the oldest slot. With 100001 lines added it is 1, so index 0 gives
    // slot 1 and index 99999 gives slot 0, the newest.
    return bContiguous ? pEntries[i] : pEntries[(i + uiNext) % kCapacity];
}

} // namespace Zeq::Ng::LogTrace::MemTrace::Private
