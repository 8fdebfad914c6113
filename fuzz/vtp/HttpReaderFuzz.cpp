// The local proxy's HTTP request reader on a stream of pipelined requests.
// Byte 0 seeds how the rest is cut into reads. Read whole and read in
// pieces, the stream must give the same messages.
#include "vtp/HttpMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Zav::InternetExplorerProxy;

namespace {

// Every message of the stream, as text: state, first line, body.
std::string Read(const uint8_t* pData, size_t uiSize, uint32_t uiSeed)
{
    std::string sResult;
    THttpMessageReader reader(true);
    size_t uiOffset = 0;
    while (uiOffset < uiSize) {
        size_t uiPiece = uiSize - uiOffset;
        if (uiSeed != 0) {
            uiSeed = uiSeed * 1103515245u + 12345u;
            uiPiece = std::min<size_t>(uiPiece, 1 + (uiSeed >> 16) % 64);
        }
        // A read may hold the end of one request and the start of the next.
        size_t uiUsed = 0;
        while (uiUsed < uiPiece) {
            uiUsed += reader.Feed(pData + uiOffset + uiUsed, uiPiece - uiUsed);
            if (reader.IsInvalid()) {
                return sResult + "invalid";
            }
            if (!reader.IsComplete()) {
                break;
            }
            sResult += reader.GetHeaders().sFirstLine + "|" + reader.GetBody() + "\n";
            THttpRequest request;
            if (ParseRequestLine(reader.GetHeaders().sFirstLine, request)) {
                RewriteRequest(reader, request);
            }
            reader.Reset();
        }
        uiOffset += uiPiece;
    }
    return sResult + std::to_string(static_cast<int>(reader.GetState()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::string sWhole = Read(data + 1, size - 1, 0);
    const std::string sPieces = Read(data + 1, size - 1, data[0] | 0x100u);
    if (sWhole != sPieces) {
        std::abort();
    }
    return 0;
}
