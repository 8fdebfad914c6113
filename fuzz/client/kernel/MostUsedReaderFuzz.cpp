// The most-used destinations file, as found on disk: any bytes, any version.
// Every entry read is ranked once, totals falling.
#include "client/kernel/MostUsedStore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"

namespace {

size_t CountRanked(Zeq::Ng::CMostUsedStore& store)
{
    size_t uiRanked = 0;
    Zeq::Ng::CMostUsedStore::TRankPosition position;
    Zeq::Ng::TMostUsedEntry entry;
    uint64_t uiLastTotal = UINT64_MAX;
    for (bool b = store.GetFirstRanked(position, entry); b; b = store.GetNextRanked(position, entry)) {
        // Totals beyond 32 bits rank together at the top.
        const uint64_t uiTotal = std::min<uint64_t>(uint64_t(entry.uiUsageCount) + entry.uiUsageCountSms, UINT32_MAX);
        FuzzCheck(uiTotal <= uiLastTotal);
        uiLastTotal = uiTotal;
        ++uiRanked;
    }
    return uiRanked;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    Zeq::Platform::CRecursiveMutex mutex;
    // Without a user the store never writes, whatever it reads.
    Zeq::Ng::CMostUsedStore store(mutex);
    store.SetClock([] { return int64_t(1700000000); });
    std::string sError;
    store.ReadContent(std::string_view(reinterpret_cast<const char*>(pData), uiSize), sError);
    FuzzCheck(CountRanked(store) == store.GetCount());
    return 0;
}
