#pragma once
// The PAS information exchange of the connection control: the request that
// identifies the client and reports the proxies that failed, the reading of
// the server's answer, and what an accepted PasInfoResponse changes in the
// stored lists, well-known servers and transport settings.
//
// The server's answer is checked before anything is stored: proxy and
// server addresses must be dotted IPv4 addresses (not 0.0.0.0 or
// 255.255.255.255), ports 1 to 65534, service names printable text of at
// most 255 bytes; well-known servers are stored only under the names the
// transport uses; options only for the eight "Proxy_" settings of the
// transport, as integers within their bounds, so the server never writes
// the client's other settings.
//
// Called under the framework lock by the connection control.
#include "vtp/OsInterfaces.h"
#include "vtp/PASClientMessage.h"

#include <cstdint>
#include <string>

namespace Zav {

class CEmergencyProxyList;
class CProxyFailedInfoTable;
class CProxyList;

struct TClientIdentification
{
    int iMajorVersion = 0;
    int iMinorVersion = 0;
    int iBuild = 0;
    std::string sDescription;
};

// At most this many addresses of one well-known server are taken.
inline constexpr uint32_t kMaxServerAddresses = 64;
inline constexpr size_t kMaxServiceNameLength = 255;

// Clears and fills the PasInfoRequest: type, unique key and failed proxies
// (CProxyList::FillFailedProxies), the identification, and one details
// element per failed proxy, or for the current proxy when none failed.
void BuildPasRequest(Zeq::Ng::Connections::Zav::CPASClientMessage& request, CProxyList& proxies,
    const CProxyFailedInfoTable& failures, const TClientIdentification& identification,
    const std::string& sCurrentProxy);

enum class EPasAnswer { None, Response, Reject };

// Decodes the PAS channel's bytes into the message. Response for a
// PasInfoResponse, Reject (with the reason, "Unknown" without one) for a
// PasReject; None for bytes that do not decode and for any other message.
EPasAnswer ReadPasAnswer(Zeq::Ng::Connections::Zav::CPASClientMessage& message, const uint8_t* pData,
    uint32_t uiLength, std::string& sRejectReason);

// Stores what a PasInfoResponse brings (nothing for another message): each
// proxy list whose entries are all valid (a new normal list also empties
// the failure table), each well-known server whose addresses are all valid,
// and the accepted options; then reloads both lists when options came or
// something was stored.
void ApplyPasResponse(const Zeq::Ng::Connections::Zav::CPASClientMessage& response, IOs_Configuration& configuration,
    CProxyList& proxies, CEmergencyProxyList& emergencyProxies, CProxyFailedInfoTable& failures);

bool IsValidProxyAddress(const std::string& sAddress);
bool IsValidServiceName(const std::string& sServiceName);
bool IsWellKnownServerName(const std::string& sName);
// The text to store for a PAS option: a known name and an integer value,
// brought into the setting's bounds. False for anything else.
bool AcceptPasOption(const std::string& sName, const std::string& sValue, std::string& sStored);

} // namespace Zav
