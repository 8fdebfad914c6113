/*
 * Builds P2P addresses and turns addresses, enum values and event records into trace text.
 * FormatP2PRecord writes the message and type names and then only the body that the record's type
 * selects, using the bounded printf helper and the media formatter. The functions keep no state.
 */
#include "client/calls/p2p/P2PTypes.h"

#include <netinet/in.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "client/calls/p2p/SarFrame.h"
#include "platform/net/Ipv4.h"

namespace Zeq::Ng {

TP2PAddress MakeP2PAddress(uint32_t uiAddressNet, uint16_t uiPortHost)
{
    TP2PAddress address;
    address.uiFamily = AF_INET;
    // Only the port is converted; the address must come in network order already. Port 5060 is
    // 0x13C4 and is stored as the bytes 13 C4.
    address.uiPortNet = htons(uiPortHost);
    address.uiAddressNet = uiAddressNet;
    return address;
}

uint16_t PortOf(const TP2PAddress& address)
{
    return ntohs(address.uiPortNet);
}

std::string FormatP2PAddress(const TP2PAddress& address)
{
    return Platform::Net::FormatIpv4(address.uiAddressNet) + ":" + std::to_string(PortOf(address));
}

const char* P2PMessageName(uint32_t uiMessage)
{
    // Indexed by EP2PMessage, so the order must follow the enum: 8 gives CLOSED, while 11 is past
    // the end and gives the fallback.
    static constexpr const char* kNames[] = {"OK", "OK_SWITCH_SOCKET", "WAIT_FOR_RESULT", "ERROR", "INFO",
        "INFO_DONE", "HEARTBEAT_TIME", "HEARTBEAT_RESULT", "CLOSED", "NO_FREE_CALLID", "TIMEOUT"};
    return uiMessage < std::size(kNames) ? kNames[uiMessage] : "<UNDEFINED>";
}

const char* P2PRecordTypeName(uint32_t uiType)
{
    // Follows the order of EP2PRecordType; a new type needs its name at the same position.
    static constexpr const char* kNames[] = {"RT_CONNECTION", "RT_SAR", "RT_CALLSETUP", "RT_NAT", "RT_HEARTBEAT"};
    return uiType < std::size(kNames) ? kNames[uiType] : "<UNDEFINED>";
}

const char* GetConnectionMethodName(uint32_t uiMethod)
{
    static constexpr const char* kNames[] = {"UDP", "TCP", "VTP"};
    return uiMethod < std::size(kNames) ? kNames[uiMethod] : "UNKNOWN";
}

namespace {

// The attribute lets the compiler check the arguments against the format: the text is parameter 1
// and the values start at 2.
std::string Format(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* pszFormat, ...)
{
    char szText[512];
    va_list args;
    va_start(args, pszFormat);
    // Output is cut at 511 characters plus the terminator, so a long description loses its end but
    // cannot overrun the buffer. The limit holds for each call, not for the whole record.
    std::vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
    return szText;
}

const char* YesNo(uint8_t uiFlag)
{
    return uiFlag != 0 ? "yes" : "no";
}

std::string FormatMedia(const MediaInfo& media)
{
    // The type, port-information and codec names, and the addresses, have no text here.
    std::string sText = "  MediaInfo:\n";
    sText += "    InternetConnectionType = Unknown\n";
    sText += "    PrivateAddress         = \n";
    sText += "    PublicAddress          = \n";
    sText += "    PublicPortInfoType     = Unknown\n";
    sText += Format("    NrOfPublicPorts        = %u\n", media.NrOfPublicPorts);
    sText += Format("    PublicPortStep         = %d\n", media.PublicPortStep);
    sText += Format("    StreamId               = %u\n", media.StreamId);
    sText += Format("    NumberOfCodecs         = %u\n", media.NumberOfCodecs);
    // All five codec places are listed, whatever NumberOfCodecs says.
    for (int i = 1; i <= 5; ++i)
        sText += Format("      Codec %d              = Unknown\n", i);
    sText += Format("    EncryptionEnabled      = %s\n", YesNo(media.EncryptionEnabled));
    sText += "    MediaEncapsulation:\n";
    sText += Format("      Rtp                  = %s\n", YesNo(media.Rtp));
    sText += Format("      ZeqCustom1           = %s\n", YesNo(media.ZeqCustom1));
    sText += Format("      ZeqCustom2           = %s\n", YesNo(media.ZeqCustom2));
    // The last line has no line break, because FormatP2PRecord ends every record with one.
    sText += Format("      ZeqCustom3           = %s", YesNo(media.ZeqCustom3));
    return sText;
}

} // namespace

std::string FormatP2PRecord(const P2PRecord& record)
{
    std::string sText = std::string(P2PMessageName(record.uiMessage)) + "\n" + P2PRecordTypeName(record.uiType) + "\n";
    switch (record.uiType) {
    case RT_CONNECTION:
        sText += Format("  ConnectionMethod = %s\n  SessionId        = %d\n  Description      = %s",
            GetConnectionMethodName(record.connection.uiMethod), record.connection.iSessionId,
            record.connection.sDescription.c_str());
        break;
    case RT_SAR:
        // The temporary string behind c_str lives until the end of this full statement, so the
        // pointer is valid while Format runs.
        sText += Format("  Socket      = %u\n  Address     = %s:%u\n  SessionId   = %d\n  CloseReason = %s",
            record.sar.uiSocket, Platform::Net::FormatIpv4(record.sar.address.uiAddressNet).c_str(),
            static_cast<unsigned>(PortOf(record.sar.address)), record.sar.iSessionId,
            SarCloseReasonText(record.sar.uiCloseReason));
        break;
    case RT_CALLSETUP:
        sText += Format("  CallId      = %d\n", record.callSetup.iCallId) + FormatMedia(record.callSetup.media);
        break;
    case RT_NAT:
        // iPortProphecy is a 16-bit value that is promoted to int in the call, which is what %d
        // expects.
        sText += Format("  tPublicAddress     = %s:%u\n  DetectedNatType    = Unknown\n  PortProphecyFactor = %d\n"
                        "  Description        = %s",
            Platform::Net::FormatIpv4(record.nat.publicAddress.uiAddressNet).c_str(),
            static_cast<unsigned>(PortOf(record.nat.publicAddress)), record.nat.iPortProphecy,
            record.nat.sDescription.c_str());
        break;
    case RT_HEARTBEAT:
        sText += Format("  Heartbeattime = %u", record.heartbeat.uiHeartbeatMs);
        break;
    // An unknown type has no body: the text is the message name and "<UNDEFINED>".
    default:
        break;
    }
    return sText + "\n";
}

} // namespace Zeq::Ng
