#pragma once
// The ring of the memory trace: the most recent 100000 trace lines with the
// second at which each was stored. Texts shorter than 300 bytes (with their
// terminating zero) live inside the entry, longer ones on the heap, unless
// every text is asked to go to the heap. Not thread-safe: CMemTrace guards it.
#include <cstdint>
#include <string_view>

namespace Zeq::Ng::LogTrace::MemTrace::Private {

struct TTraceEntry
{
    static constexpr uint32_t kInlineSize = 300;

    char acInline[kInlineSize];
    char* pHeap;
    uint32_t uiHeapCapacity;
    int64_t iTime; // seconds since 1970 UTC
    uint32_t uiLength; // without the terminating zero

    std::string_view GetText() const { return {pHeap != nullptr ? pHeap : acInline, uiLength}; }
};

class CTraceArray
{
public:
    static constexpr uint32_t kCapacity = 100000;

    CTraceArray();
    ~CTraceArray();
    CTraceArray(const CTraceArray&) = delete;
    CTraceArray& operator=(const CTraceArray&) = delete;

    // False when the entries could not be allocated; such an array stores nothing.
    bool IsValid() const { return pEntries != nullptr; }

    void Add(std::string_view sText, int64_t iTime, bool bDynamicBufferOnly);

    uint32_t GetCount() const { return uiCount; }
    // False once the oldest entry has been overwritten.
    bool IsContiguous() const { return bContiguous; }
    // Entry i in order from oldest to newest, i < GetCount().
    const TTraceEntry& GetEntry(uint32_t i) const;

private:
    TTraceEntry* pEntries;
    uint32_t uiCount = 0;
    uint32_t uiNext = 0;
    bool bContiguous = true;
};

} // namespace Zeq::Ng::LogTrace::MemTrace::Private
