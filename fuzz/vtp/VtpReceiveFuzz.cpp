// The transport's frame receiver on a stream from the proxy. Byte 0 is the
// payload size of the voice channel (channel 2), byte 1 seeds how the rest is
// cut into pieces. Channel 1 is a TCP-like channel, channel 3 a voice channel
// of variable payload. The same stream fed whole and in pieces must give the
// same calls to the receivers.
#include "vtp/VtpClientProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Zav;

namespace {

// Each logging callback appends a letter and a number to one string, so two runs can be compared
// with a single string comparison that also covers the order of the calls.
class CLog : public IVtpClientProtocolTx,
             public IVtpClientProtocolReport,
             public IVtpClientProtocolRxVtp,
             public IVtpClientProtocolRxRtp,
             public IOs_UtcTime
{
public:
    void Send(int, const uint8_t*, unsigned uiLength) override { Add('s', uiLength); }
    void ReportText(const std::string& sText) override { Add('r', sText.size()); }
    void PreferredWanUpdate(int iWan) override { Add('w', static_cast<size_t>(iWan)); }
    void ShutdownRequested() override { Add('q', 0); }
    void NoMoreActiveSessions() override { Add('n', 0); }
    void OnSessionEnded(TVtpChannel* pChannel, void*, int iCode, const std::string&) override
    {
        // A negative code wraps in size_t, which is well defined and the same in both runs:
        // channel 1 with code -1 logs "e0".
        Add('e', pChannel->btChannel + static_cast<size_t>(iCode));
    }
    void OnData(TVtpChannel* pChannel, void*, const uint8_t* pData, unsigned uiLength) override
    {
        Add('d', pChannel->btChannel);
        // The first and last byte stand for the payload, enough to notice a frame cut or shifted
        // at either end. An empty payload logs 0, because uiLength - 1 would wrap.
        Add('d', uiLength > 0 ? pData[0] + pData[uiLength - 1] : 0);
    }
    void OnConnected(TVtpChannel* pChannel, void*) override { Add('c', pChannel->btChannel); }
    void OnConnectFailed(TVtpChannel* pChannel, void*, int iCode, const std::string&) override
    {
        Add('f', pChannel->btChannel + static_cast<size_t>(iCode));
    }
    void OnRefused(TVtpChannel* pChannel, void*) override { Add('x', pChannel->btChannel); }
    void OnStopRequest(TVtpChannel* pChannel, void*) override { Add('t', pChannel->btChannel); }
    void OnRxRtpClosed(TVtpChannel* pChannel, void*, int, const std::string&) override { Add('l', pChannel->btChannel); }
    void OnRxRtpData(
        TVtpChannel* pChannel, void*, uint16_t uiSequence, uint32_t uiTimestamp, const uint8_t* pPayload,
        unsigned uiLength) override
    {
        Add('v', pChannel->btChannel + uiSequence + uiTimestamp + uiLength);
        if (uiLength > 0) {
            Add('v', pPayload[0] + pPayload[uiLength - 1]);
        }
    }
    // A fixed time, so that the clock cannot make the two runs differ.
    uint32_t GetUtcTime() override { return 0; }
    int SuspendInternetTime() override { return 1; }
    int ResumeInternetTime() override { return 0; }

    void Add(char cWhat, size_t uiValue)
    {
        events += cWhat;
        events += std::to_string(uiValue);
    }
    std::string events;
};

// Runs the stream through a fresh protocol; false when the stream broke.
bool Run(CLog& log, int iPayloadSize, const uint8_t* pData, size_t uiSize, uint32_t uiSeed)
{
    CVtpClientProtocol protocol;
    protocol.Init(&log, &log, &log);
    TVtpChannel* pChannel = nullptr;
    protocol.Tx_VtpTcpSessionStart(1, nullptr, "127.0.0.2", 1, &log, &pChannel);
    protocol.Tx_UdpRtpSessionStart(1, nullptr, "127.0.0.3", 2, 0, 160, iPayloadSize, &log, &pChannel);
    // Channel 3 is set up by hand instead of by a session start, its receiver included, before the
    // first byte is fed.
    TVtpChannel& variable = protocol.GetChannel(3);
    variable.eState = TVtpChannel::Active;
    variable.eKind = TVtpChannel::VtpRtpVarPayload;
    variable.pRxRtp = &log;
    variable.iSamplesPerFrame = 80;
    // Drops what the setup logged; only calls from here on are compared.
    log.events.clear();

    bool bIntact = true;
    size_t uiOffset = 0;
    while (uiOffset < uiSize) {
        size_t uiPiece = uiSize - uiOffset;
        // Seed 0 means uncut: the first piece is then the whole stream.
        if (uiSeed != 0) {
            uiSeed = uiSeed * 1103515245u + 12345u;
            // The upper bits are used because the low bits of such a generator repeat quickly. A
            // piece has 1 to 64 bytes, so the loop always advances; seed 256 gives 15 bytes first.
            uiPiece = std::min<size_t>(uiPiece, 1 + (uiSeed >> 16) % 64);
        }
        // The call stands left of && so that the rest is still fed after a failure.
        bIntact = protocol.Rx_Receive(1, pData + uiOffset, uiPiece) && bIntact;
        uiOffset += uiPiece;
    }
    protocol.StopAllSessions(0);
    return bIntact;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int iPayloadSize = data[0];
    // The added bit keeps the seed from being 0, which would mean uncut: byte 0 becomes 256, byte
    // 255 becomes 511.
    const uint32_t uiSeed = data[1] | 0x100u;
    CLog whole;
    CLog pieces;
    const bool bWholeIntact = Run(whole, iPayloadSize, data + 2, size - 2, 0);
    const bool bPiecesIntact = Run(pieces, iPayloadSize, data + 2, size - 2, uiSeed);
    // Runs that reported a broken stream are not compared; for them only a crash counts.
    if (bWholeIntact && bPiecesIntact && whole.events != pieces.events) {
        std::abort();
    }
    return 0;
}
