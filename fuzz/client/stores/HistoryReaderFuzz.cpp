// The user's history file, as found on disk: any bytes, any version.
#include "client/stores/HistoryStore.h"
#include "client/stores/HistoryTesting.h"

#include <cstddef>
#include <cstdint>

namespace {

class CNoAccount : public Zeq::Ng::IHistoryAccount
{
public:
    bool IsLoggedOn() const override { return false; }
    std::string GetUserName() const override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    Zeq::Ng::Testing::CFakeRecordFactory factory;
    CNoAccount account;
    // Without a user the store never writes, whatever it reads.
    Zeq::Ng::CHistoryStore store(factory, account, "/nonexistent");
    store.ReadContent(std::string_view(reinterpret_cast<const char*>(pData), uiSize));
    uint32_t uiId = 0;
    for (bool bFound = store.GetFirst(uiId); bFound; bFound = store.GetNext(uiId)) {
        Zeq::Ng::CHistoryWriter writer;
        if (Zeq::Ng::TSmsRecord* pSms = store.GetSms(uiId))
            pSms->Write(writer);
        if (Zeq::Ng::TQueuedMessage* pMessage = store.GetQueuedMessage(uiId))
            pMessage->Write(writer);
    }
    return 0;
}
