// The socket engine's frame reader on arbitrary received bytes: the first
// byte picks the connection type, the second the size of each read.
#include <cstdint>
#include <cstdlib>

#include "framework/net/SocketFrameReader.h"

namespace {

class CCheckingHandler : public Zeq::Ng::Net::ISocketFrameHandler
{
public:
    explicit CCheckingHandler(uint32_t uiType)
        : m_uiType(uiType)
    {
    }
    uint32_t GetConnectionType() override { return m_uiType; }
    void OnHeader(uint32_t uiLength) override
    {
        if (uiLength == 0 && m_uiType == 0)
            m_uiType = 1;
        else if (uiLength != 0 && m_uiType != 1)
            m_uiType = 2;
    }
    void OnControlFrame(uint8_t byFrameType) override
    {
        if (byFrameType != 1 && byFrameType != 2 && byFrameType != 4 && byFrameType != 5)
            std::abort();
    }
    void OnFrame(uint8_t byFrameType, const uint8_t* pPayload, uint32_t uiLength) override
    {
        if (uiLength > Zeq::Ng::Net::CSocketFrameReader::kMaxPayload || (uiLength != 0 && !pPayload)
            || (byFrameType != 3 && byFrameType != 6 && byFrameType != 7))
            std::abort();
        volatile uint8_t bySink = 0;
        for (uint32_t i = 0; i < uiLength; ++i)
            bySink = bySink ^ pPayload[i]; // every byte must be readable
    }

private:
    uint32_t m_uiType;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 2)
        return 0;
    CCheckingHandler handler(pData[0] % 5);
    const size_t uiChunk = pData[1] == 0 ? uiSize : pData[1];
    // Odd types read the framework's links, with identification frames.
    Zeq::Ng::Net::CSocketFrameReader reader((pData[0] / 5) % 2 == 1);
    for (size_t uiAt = 2; uiAt < uiSize; uiAt += uiChunk) {
        const size_t uiLength = uiAt + uiChunk > uiSize ? uiSize - uiAt : uiChunk;
        if (!reader.Consume(pData + uiAt, uiLength, handler))
            break;
    }
    return 0;
}
