// The test passes the detector sends: Basic, the SIP-like probe and Buckshot.
#include <cstring>

#include "client/calls/p2p/NatDetector.h"
#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PUdpSocket.h"
#include "client/calls/p2p/VStunMessage.h"
#include "platform/net/AdapterList.h"
#include "platform/net/Ipv4.h"
#include "util/FileVersion.h"

namespace Zeq::Ng {

// Falls back to the main link as long as no second socket has been opened.
uintptr_t NatDetector::SendingSocket() const
{
    return m_uiSecondSocket != 0 ? m_uiSecondSocket : m_pSocket->GetMainLink();
}

// With iConvertSite 0 the request goes to the prepared m_vstunAddress and uiOffset does not affect
// the target; otherwise the address is built anew with base port + offset. Both site numbers only
// appear in the error texts. A failure clears m_bSendsOk and is never undone here.
bool NatDetector::SendRequest(uintptr_t uiLink, uint16_t uiOffset, bool bNextPort, int iSendSite, int iConvertSite)
{
    const uint16_t uiPort = static_cast<uint16_t>(m_uiBasePort + uiOffset);
    TP2PAddress to = m_vstunAddress;
    if (iConvertSite != 0) {
        uint32_t uiAddress = 0;
        if (!Platform::Net::ParseIpv4(m_sVStunAddress, uiAddress)) {
            SetError("P2PDet(%d) ConvertAddress(%s:%d) failed. ERR(%s)", iConvertSite, m_sVStunAddress.c_str(),
                uiPort, "not an IPv4 address");
            m_bSendsOk = false;
            return false;
        }
        to = MakeP2PAddress(uiAddress, uiPort);
    }
    CVStunMessage request;
    request.bHasMessageType = true;
    request.uiMessageType = MT_REQUEST_INTERNETIPADDRESS_AND_PORT;
    request.bHasRequest = true;
    request.uiTransactionId = m_uiTransactionId;
    request.bNextPort = bNextPort;
    uint8_t buffer[64];
    uint32_t uiLength = 0;
    std::string sError;
    if (request.Encode(buffer, sizeof buffer, uiLength) == RV_OK
        && m_pSocket->Send(uiLink, to, buffer, uiLength, sError, false, 0, -1))
        return true;
    SetError("P2PDet(%d) SendTo(%s:%hu) failed. ERR(%s)", iSendSite, m_sVStunAddress.c_str(), PortOf(to),
        sError.c_str());
    m_bSendsOk = false;
    return false;
}

// Two requests are to bring answers from three ports: the first, to base port P, also asks for one
// from P+1, and the second goes to P+2.
void NatDetector::SendBasicTest()
{
    // An earlier result without a type must not replace the last useful one in m_previous.
    if (m_current.eType != NAT_TYPE_NONE) {
        m_previous = m_current;
        m_current.Clear();
    }
    m_replies.clear();
    const uintptr_t uiLink = SendingSocket();
    m_uiTransactionId = NextTransactionId();
    m_expected[0] = m_uiBasePort;
    m_expected[1] = m_uiBasePort + 1u;
    // SendRequest only ever clears this flag, so it has to be raised before the first send.
    m_bSendsOk = true;
    SendRequest(uiLink, 0, true, 1411, 0);
    m_expected[2] = m_uiBasePort + 2u;
    SendRequest(uiLink, 2, false, 1443, 1456);
    m_timers.SetTimer(tmTestWait, 0, 0, 0, kTestWaitMs, false);
}

// Shared by the detection pass and the per-call probes. The SIP socket is opened once and then
// reused, so later probes leave from the same local port. A missing local address does not stop
// the socket from being opened.
bool NatDetector::PrepareSipProbe(std::string& sLocal)
{
    m_bSendsOk = true;
    if (!P2PEngine::GetLocalAddress(m_pSocket->GetAdapterList().Read(), sLocal)) {
        SetError("P2PDet(%d) ERR(GetIpAddress() failed)", 1711);
        m_bSendsOk = false;
    }
    std::string sError;
    if (m_uiSipSocket == 0 && !m_pSocket->OpenExtraSocket(m_uiSipSocket, m_uiSipSocketPort, sError)) {
        m_uiSipSocket = 0;
        m_bSendsOk = false;
        SetError("P2PDet(%d) ERR(%s)", 1701, sError.c_str());
    }
    return m_bSendsOk;
}

// Sends from the SIP socket, whatever port the text itself names as the media port. Clears
// m_bSendsOk on failure, which the callers use to choose the length of their wait.
bool NatDetector::SendSipText(const std::string& sText)
{
    uint32_t uiAddress = 0;
    std::string sError;
    if (!Platform::Net::ParseIpv4(m_sVStunAddress, uiAddress)) {
        SetError("P2PDet(%d) ConvertAddress(%s:5060) failed. ERR(%s)", 1829, m_sVStunAddress.c_str(),
            "not an IPv4 address");
    } else if (!m_pSocket->Send(m_uiSipSocket, MakeP2PAddress(uiAddress, m_uiSipPort),
                   reinterpret_cast<const uint8_t*>(sText.data()), static_cast<uint32_t>(sText.size()), sError,
                   false, 0, -1)) {
        SetError("P2PDet(%d) SendTo(%s:%hu) failed. ERR(%s)", 1816, m_sVStunAddress.c_str(), m_uiSipPort,
            sError.c_str());
    } else {
        return true;
    }
    m_bSendsOk = false;
    return false;
}

std::string NatDetector::ProductNameAndVersion(const char* pszSeparator)
{
    CFileVersion version;
    return version.GetProductNameText() + pszSeparator + version.GetStringValue("ProductVersion");
}

// The text announces the port of the second socket but travels through the SIP socket, so two
// sockets take part. Where ProbeForCall passes its call id, this pass gives a fixed 1.
void NatDetector::SendSipProbe()
{
    std::string sLocal;
    PrepareSipProbe(sLocal);
    std::string sError;
    if (m_uiSecondSocket == 0 && !m_pSocket->OpenExtraSocket(m_uiSecondSocket, m_uiSecondSocketPort, sError)) {
        m_uiSecondSocket = 0;
        m_bSendsOk = false;
        m_sError = sError;
    }
    if (m_bSendsOk) {
        // A new id per pass keeps answers to an earlier pass from being taken for this one.
        m_uiTransactionId = NextTransactionId();
        SendSipText(P2PEngine::BuildSetupText(
            sLocal, m_uiSecondSocketPort, m_sVStunAddress, m_uiTransactionId, 1, ProductNameAndVersion(" ")));
    }
    // With nothing sent there is no answer to wait for, but the timer still has to fire to move
    // the detection on.
    m_timers.SetTimer(tmTestWait, 0, 0, 0, m_bSendsOk ? kTestWaitMs : kShortWaitMs, false);
}

// Sends one request to each port of a row from the second socket, except to P+1. The current
// result is cleared in any case, but saved to m_previous only if it had a type.
void NatDetector::SendBuckshotTest()
{
    if (m_current.eType != NAT_TYPE_NONE)
        m_previous = m_current;
    m_current.Clear();
    m_replies.clear();
    m_bNewSocket = false;
    m_uiTransactionId = NextTransactionId();
    // Slots the loop does not fill must read 0 and not keep a port expected by an earlier pass.
    std::fill(std::begin(m_expected), std::end(m_expected), 0u);
    for (uint16_t i = 0; i < kBuckshotPorts; ++i) {
        // P+1 is expected too, although no request goes there.
        m_expected[i] = m_uiBasePort + i;
        // The answer from P+1 comes from the flag of the first request.
        if (i != 1)
            SendRequest(m_uiSecondSocket, i, i == 0, 1941, 1954);
    }
    m_timers.SetTimer(tmTestWait, 0, 0, 0, kTestWaitMs, false);
}

} // namespace Zeq::Ng
