// Answers an SNTP server may send, as any bytes up to the 68 the client
// reads: the first 16 bytes are the request's and the answer's arrival
// times, the rest the answer. A taken answer echoes the request, comes from a
// synchronised server and keeps every time where the packet had it.
#include "vtp/SntpClient.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

sntp::TNtpTimestamp Read(const uint8_t* p)
{
    sntp::TNtpTimestamp timestamp;
    for (int i = 0; i < 4; ++i) {
        timestamp.uiSeconds = (timestamp.uiSeconds << 8) | p[i];
        timestamp.uiFraction = (timestamp.uiFraction << 8) | p[4 + i];
    }
    return timestamp;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 16 || uiSize > 16 + 68)
        return 0;
    const sntp::TNtpTimestamp sent = Read(pData);
    const sntp::TNtpTimestamp arrived = Read(pData + 8);
    // A copy of its own, so a read past the answer is caught.
    std::string answer(reinterpret_cast<const char*>(pData + 16), uiSize - 16);
    sntp::TNtpServerResult result;
    std::string sError;
    const auto* pAnswer = reinterpret_cast<const uint8_t*>(answer.data());
    if (!sntp::ParseServerAnswer(pAnswer, answer.size(), sent, arrived, result, sError)) {
        FuzzCheck(!sError.empty());
        return 0;
    }
    FuzzCheck(answer.size() >= 48);
    FuzzCheck(result.originate == sent && result.destination == arrived);
    FuzzCheck(result.receive == Read(pAnswer + 32) && result.transmit == Read(pAnswer + 40));
    FuzzCheck(result.iStratum >= 1 && result.iStratum <= 15 && result.iLeapIndicator != 3);
    int64_t i64Ms = 0;
    if (sntp::UnixMillisecondsFromNtp(result.transmit, i64Ms))
        FuzzCheck(i64Ms >= 0 && sntp::NtpFromUnixMilliseconds(i64Ms).uiSeconds == result.transmit.uiSeconds
            + (result.transmit.uiFraction >= 0xFFDF3B65u ? 1u : 0u));
    return 0;
}
