// The SIP-like set-up text a direct call sends once towards the peer's NAT,
// and the own address it carries.
#include <arpa/inet.h>

#include <cstdio>

#include "client/calls/p2p/P2PEngine.h"
#include "platform/net/AdapterList.h"
#include "platform/net/Ipv4.h"
#include "util/FileVersion.h"

namespace Zeq::Ng {

namespace {

// Destination port of the set-up text. SendSetupText pairs it with the peer's public address,
// whatever port the peer's media uses.
constexpr uint16_t kSipPort = 5060;

bool IsUsable(const std::string& sAddress)
{
    return !sAddress.empty() && sAddress != "0.0.0.0";
}

} // namespace

bool P2PEngine::GetLocalAddress(const std::vector<Platform::Net::TAdapter>& adapters, std::string& sAddress)
{
    sAddress.clear();
    if (!adapters.empty() && IsUsable(adapters.front().sAddress))
        sAddress = adapters.front().sAddress;
    // An adapter with a gateway is the one that reaches the internet.
    for (const Platform::Net::TAdapter& adapter : adapters) {
        if (!adapter.sGateway.empty() && IsUsable(adapter.sAddress)) {
            sAddress = adapter.sAddress;
            break;
        }
    }
    return !sAddress.empty();
}

// The body is built first because Content-Length needs its byte count. sLocal and iPort appear in
// both the headers and the body, so both parts name the same endpoint.
std::string P2PEngine::BuildSetupText(const std::string& sLocal, int32_t iPort, const std::string& sPeer,
    uint32_t uiCallNumber, int32_t iCallId, const std::string& sNameAndVersion)
{
    uint32_t uiLocal = 0;
    Platform::Net::ParseIpv4(sLocal, uiLocal);
    const uint32_t uiLocalNumber = ntohl(uiLocal);
    const std::string sPort = std::to_string(iPort);
    const std::string sBody = "v=0\r\n"
                              "o=- 495564224 495564279 IN IP4 "
        + sLocal
        + "\r\n"
          "s=session\r\n"
          "c=IN IP4 "
        + sLocal
        + "\r\n"
          "t=0 0\r\n"
          "m=audio "
        + sPort
        + " RTP/AVP 0 8\r\n"
          "a=rtpmap:0 pcmu/8000\r\n"
          "a=rtpmap:8 pcma/8000\r\n";
    return "INVITE sip:callednumber@" + sPeer + " SIP/2.0\r\n" + "To: <sip:callednumber@" + sPeer + ">\r\n"
        + "From: User<sip:username@" + sPeer + ">;tag=" + std::to_string(uiLocalNumber) + "\r\n"
        + "Via: SIP/2.0/UDP " + sLocal + ":" + sPort + ";branch=z9hG4bK-d87543-520093765-1--d87543-;rport\r\n"
        + "Call-ID: " + std::to_string(uiCallNumber) + "\r\n" + "CSeq: " + std::to_string(iCallId) + " INVITE\r\n"
        + "Contact: <sip:username@" + sLocal + ":" + sPort + ">\r\n" + "Max-Forwards: 70\r\n"
        + "Content-Type: application/sdp\r\n" + "User-Agent: " + sNameAndVersion + "\r\n"
        + "Content-Length: " + std::to_string(static_cast<int32_t>(sBody.size())) + "\r\n" + "\r\n" + sBody;
}

// Does nothing when the call id has no entry in use or no local address is usable.
void P2PEngine::SendSetupText(int32_t iCallId)
{
    CallIdEntry* pEntry = EntryInUse(iCallId);
    std::string sLocal;
    if (pEntry == nullptr || !GetLocalAddress(Platform::Net::CAdapterList::GetInstance().Read(), sLocal))
        return;
    // Drawn only after the checks above, so an early return uses up no number. The entry keeps the
    // value that goes out as Call-ID.
    pEntry->uiSipCallNumber = m_detector.NextSipCallNumber();
    CFileVersion version;
    const std::string sText = BuildSetupText(sLocal, pEntry->uiProbePort,
        Platform::Net::FormatIpv4(pEntry->peerMedia.PublicAddress.uiAddressNet), pEntry->uiSipCallNumber, iCallId,
        version.GetStringValue("ProductName") + " " + version.GetStringValue("ProductVersion"));
    m_connection.SendDatagram(pEntry->uiProbeSocket,
        MakeP2PAddress(pEntry->peerMedia.PublicAddress.uiAddressNet, kSipPort),
        reinterpret_cast<const uint8_t*>(sText.data()), static_cast<uint32_t>(sText.size()));
}

} // namespace Zeq::Ng
