// Any bytes as a command text through the parser and the default replies,
// and as a handle through both codecs. Replies must stay bounded by the
// command's own length.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "desktop/VoipApiHandle.h"
#include "desktop/VoipApiParser.h"
#include "desktop/VoipApiReplies.h"

namespace {

using namespace Zeq::Ng::VoipApi;

// Keeps only the length of the longest reply, which is all that the bound in the entry point
// needs.
class CountingSink : public IVoipApiSink
{
public:
    void SendTo(ClientId, std::uint64_t, std::string bytes) override
    {
        nLongest = std::max(nLongest, bytes.size());
    }
    void SendToAll(const std::function<std::string(int)>& format) override
    {
        // A broadcast is formatted once, for the same protocol number that GetProtocol reports.
        nLongest = std::max(nLongest, format(6).size());
    }
    void SetProtocol(ClientId, int) override {}
    int GetProtocol(ClientId) override { return 6; }
    size_t nLongest = 0;
};

class AnsweringCache : public IFriendsCache
{
public:
    bool UseCachedFriends(int nKind) override { return nKind == 7; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    const std::string_view sInput(reinterpret_cast<const char*>(pData), nSize);
    AnsweringCache cache;
    ParsedCommand command;
    const int nCode = Parse(sInput, command, &cache);
    // Both arguments are cut from the input, so neither may be longer than it.
    if (nCode < 0 || nCode > 98 || command.sArg.size() > nSize || command.sArg2.size() > nSize)
        std::abort();
    CountingSink sink;
    DefaultReply(sink, 1, 0, nCode, command.sArg, "USERS cached");
    // The 64 bytes leave room for a reply's fixed text: a command of 10 bytes may get at most 74
    // back.
    if (sink.nLongest > nSize + 64)
        std::abort();

    std::string sHandle(sInput);
    EncodeHandle(sHandle);
    // Encoding may at most double the text: 5 bytes become 10 or fewer.
    if (sHandle.size() > 2 * nSize)
        std::abort();
    // EncodeHandle changed sHandle in place, so the decoder gets the encoder's output and not the
    // raw input.
    DecodeHandle(sHandle);
    return 0;
}
