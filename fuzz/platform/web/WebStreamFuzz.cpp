// The head reader, the chunked body reader and the line splitter fed in
// chunks whose sizes come from the input: whatever the cut, they must give
// what one whole piece gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/HttpBody.h"
#include "platform/web/HttpHead.h"
#include "platform/web/LineSplitter.h"

namespace {

using Zeq::Platform::CHttpBodyReader;
using Zeq::Platform::CHttpHeadReader;
using Zeq::Platform::CLineSplitter;
using Zeq::Platform::THttpHead;

// Chunk sizes 1..16 from the size bytes, cycled.
std::vector<std::string_view> Cut(std::string_view sBytes, std::string_view sSizes)
{
    std::vector<std::string_view> pieces;
    for (size_t i = 0, uiNext = 0; uiNext < sBytes.size(); ++i) {
        // The added 1 keeps each piece non-empty, so the loop always advances: a size byte of 19
        // gives 1 + 19 % 16 = 4 bytes. Without size bytes there is one piece. The last size may
        // reach past the end, where substr shortens the piece.
        const size_t uiSize
            = sSizes.empty() ? sBytes.size() : 1 + static_cast<uint8_t>(sSizes[i % sSizes.size()]) % 16;
        pieces.push_back(sBytes.substr(uiNext, uiSize));
        uiNext += uiSize;
    }
    return pieces;
}

// What the three readers gave for one way of cutting. It holds copies, so two runs can be compared
// after their readers are gone.
struct TOutcome
{
    std::vector<std::string> lines;
    std::vector<std::string> heads;
    bool bTooLong = false;
    std::string sBody;
    CHttpBodyReader::EFeed eBodyEnd = CHttpBodyReader::EFeed::NeedMore;
};

// Sets up the body reader for chunked data directly, so the input needs no valid head in front of
// it.
THttpHead ChunkedHead()
{
    THttpHead head;
    head.uiStatus = 200;
    head.bChunked = true;
    return head;
}

// Gives each piece to all three readers, each of which sees the same bytes from the start and
// keeps its own state across pieces.
TOutcome Read(const std::vector<std::string_view>& pieces)
{
    TOutcome outcome;
    CLineSplitter splitter;
    const auto sink = [&](std::string_view sLine) {
        outcome.lines.emplace_back(sLine);
        return true;
    };
    CHttpHeadReader reader;
    CHttpBodyReader body(ChunkedHead());
    for (std::string_view sPiece : pieces) {
        splitter.Feed(sPiece, sink);
        // Once the body reader has reported anything but NeedMore it gets no further pieces, and
        // that first final result is what the runs compare.
        if (outcome.eBodyEnd == CHttpBodyReader::EFeed::NeedMore) {
            outcome.eBodyEnd = body.Feed(sPiece, [&](std::string_view sBytes) {
                outcome.sBody += sBytes;
                return true;
            });
        }
        // One piece can hold several heads, so the unused rest is fed again until nothing is left.
        // After TooLong, this piece and all later ones are skipped for the head reader.
        while (!sPiece.empty() && !outcome.bTooLong) {
            size_t uiUsed = 0;
            const CHttpHeadReader::EFeed eFeed = reader.Feed(sPiece, uiUsed);
            sPiece.remove_prefix(uiUsed);
            if (eFeed == CHttpHeadReader::EFeed::TooLong)
                outcome.bTooLong = true;
            if (eFeed == CHttpHeadReader::EFeed::HeadComplete) {
                const THttpHead& head = reader.GetHead();
                outcome.heads.push_back(std::to_string(head.uiStatus) + "/"
                    + std::to_string(head.bLengthKnown) + "/" + std::to_string(head.uiLength) + "/"
                    + head.sLocation + "/" + std::to_string(head.bChunked));
            }
        }
    }
    splitter.Finish(sink);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    const std::string_view sInput(reinterpret_cast<const char*>(pData), uiSize);
    // A first byte of 10 means 10 % 8 = 2 size bytes: bytes 1 and 2 are sizes and the data starts
    // at byte 3. An empty input fails the length check below.
    const size_t uiSizes = sInput.empty() ? 0 : static_cast<uint8_t>(sInput[0]) % 8;
    if (sInput.size() < 1 + uiSizes)
        return 0;
    const std::string_view sSizes = sInput.substr(1, uiSizes);
    const std::string_view sBytes = sInput.substr(1 + uiSizes);
    const TOutcome whole = Read(Cut(sBytes, {}));
    const TOutcome cut = Read(Cut(sBytes, sSizes));
    if (whole.lines != cut.lines || whole.heads != cut.heads || whole.bTooLong != cut.bTooLong
        || whole.sBody != cut.sBody || whole.eBodyEnd != cut.eBodyEnd)
        abort();
    return 0;
}
