// Datagrams and records arriving at the engine's receive entry. Each is a
// length byte, a tag byte and its bytes; the tag's low 3 bits pick the
// source (server, address-discovery server, relay, the peer's private and
// public address, a stranger), bit 3 whether it comes reassembled. The
// engine holds a relayed RTP call with an SRTP session, a relayed ZeqCustom1
// call on the same relay and a direct ZeqCustom2 call.
#include "client/calls/p2p/P2PReference.h"
#include "client/calls/p2p/P2PTesting.h"
#include "client/calls/p2p/SrtpSession.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace Zeq::Ng;
using Testing::Address;

using COwner = Testing::CTestOwner;

MediaInfo Peer(uint8_t uiCustom1, uint8_t uiCustom2, uint8_t uiCustom3)
{
    MediaInfo media;
    media.PrivateAddress = {Address("127.0.0.21", 0).uiAddressNet, 5000, 0};
    media.PublicAddress = {Address("127.0.0.22", 0).uiAddressNet, 8080, 0};
    media.PublicPortInfoType = pptExact;
    media.StreamId = 0x45;
    media.Codec[0] = 1;
    media.ZeqCustom1 = uiCustom1;
    media.ZeqCustom2 = uiCustom2;
    media.ZeqCustom3 = uiCustom3;
    return media;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    const TP2PAddress sources[] = {Address("127.0.0.10", 5000), Address("127.0.0.11", 6901),
        Address("127.0.0.12", 7000), Address("127.0.0.21", 5000), Address("127.0.0.22", 8080),
        Address("127.0.0.99", 1)};
    Testing::CFakeP2PConnection connection;
    Testing::CFakeNatDetector detector;
    P2PEngine engine(connection, detector);
    Testing::CP2PKernelRecorder kernel;
    kernel.Start(engine);
    std::string sError;
    engine.ConnectToServer(sources[0], sError);
    COwner owner;
    CSrtpSession srtp;
    const uint8_t key[16] = {1, 2, 3};
    const uint8_t salt[14] = {};
    srtp.Init(key, salt, 0);
    int32_t iCallId = -1;
    MediaInfo own;
    engine.AllocateServerCallId(&owner, iCallId, own);
    engine.SetRelayMedia(iCallId, Peer(0, 0, 1), &sources[2], 1, nullptr, &srtp);
    engine.AllocateServerCallId(&owner, iCallId, own);
    engine.SetRelayMedia(iCallId, Peer(1, 0, 0), &sources[2], 0, nullptr, nullptr);
    engine.OfferP2PCall(&owner, iCallId, own, 0, -1);
    engine.SetPeerMedia(iCallId, Peer(0, 1, 0), nullptr, 3, nullptr);

    size_t uiPosition = 0;
    std::vector<uint8_t> datagram;
    while (uiSize - uiPosition >= 2) {
        const size_t uiLength = pData[uiPosition];
        const uint8_t uiTag = pData[uiPosition + 1];
        uiPosition += 2;
        const size_t uiTake = uiLength < uiSize - uiPosition ? uiLength : uiSize - uiPosition;
        datagram.assign(pData + uiPosition, pData + uiPosition + uiTake);
        uiPosition += uiTake;
        engine.Receive(0, sources[(uiTag & 7) % 6], datagram.data(), static_cast<uint32_t>(datagram.size()),
            (uiTag >> 3) & 1, trUdp);
        kernel.notifications.clear();
    }
    engine.Stop();
    return 0;
}
