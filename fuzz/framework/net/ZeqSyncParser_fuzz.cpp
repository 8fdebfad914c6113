// The message framer of TLS links on arbitrary decrypted bytes: the first
// byte gives the size of each piece handed in.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/net/ZeqSyncParser.h"

namespace {

using namespace Zeq::Ng::Connections::_Private::Ssl;

class CCheckingOwner : public IZeqSyncParser
{
public:
    void OnMessage(const uint8_t* pData, uint32_t uiLength) override
    {
        // An empty message may come with a null pointer; a longer one must have bytes behind it.
        if (uiLength > ZeqSyncParser::kMaxMessage || (uiLength != 0 && !pData))
            std::abort();
        // The volatile sink keeps the compiler from dropping the reads, so each byte of the
        // message is really touched.
        volatile uint8_t bySink = 0;
        for (uint32_t i = 0; i < uiLength; ++i)
            bySink = bySink ^ pData[i];
    }
    bool OnTransmit(Zeq::Ng::Connections::CAsyncTcp64Error*, const uint8_t*, uint32_t, std::string&) override
    {
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 1)
        return 0;
    CCheckingOwner owner;
    ZeqSyncParser parser;
    parser.SetOwner(&owner);
    // A zero byte hands in the whole rest at once; otherwise pieces are 1 to 255 bytes. The step
    // is never 0, so the loop ends.
    const size_t uiChunk = pData[0] == 0 ? uiSize : pData[0];
    for (size_t uiAt = 1; uiAt < uiSize; uiAt += uiChunk) {
        const size_t uiLength = uiAt + uiChunk > uiSize ? uiSize - uiAt : uiChunk;
        // A refused piece does not end the run: the next one meets the parser just after a reset.
        if (!parser.Feed(pData + uiAt, static_cast<uint32_t>(uiLength)))
            parser.Reset();
    }
    return 0;
}
