/*
 * Puts a proxy handshake in front of the base engine's connections. Connect stores a THandshake
 * per connection in m_handshakes. OnEvent hands engine events to HandleEvent, which passes them to
 * the user callback or feeds proxy bytes to the parser for the current kind. A parser ends in
 * TunnelUp, which reports eConnected, or in Refuse, which reports eConnectError; a time-out or an
 * early close is turned into eConnectError when the engine's end event arrives. m_mapLock guards
 * the map and the watch flags and is not held when the user callback runs. Init comes before
 * Connect.
 */
#include "framework/net/ZeqAsyncSocks.h"

#include <arpa/inet.h>
#include <cstring>

#include "platform/TextCodec.h"
#include "platform/net/AdapterList.h"
#include "platform/TickSource.h"
#include "platform/WinError.h"
#include "util/base64/Base64.h"

namespace {

// SOCKS5 user and password authentication (RFC 1929) gives each length a single byte, so 255 is
// the longest name or password that BuildSocks5Authentication can encode.
constexpr size_t kMaxCredential = 255;
// An HTTP proxy answer without its blank line after this many bytes is refused.
constexpr size_t kMaxProxyAnswer = 16384;
// How often running handshakes are checked against their time-out.
constexpr uint32_t kHandshakeCheckMs = 250;

std::string AddressBytes(const sockaddr_in& address)
{
    std::string s(4, '\0');
    std::memcpy(s.data(), &address.sin_addr.s_addr, 4);
    return s;
}

// sin_port is in network order too: 5060 is 0x13C4 and gives the bytes 13 C4.
std::string PortBytes(const sockaddr_in& address)
{
    std::string s(2, '\0');
    std::memcpy(s.data(), &address.sin_port, 2);
    return s;
}

} // namespace

CZeqAsyncSocks::~CZeqAsyncSocks()
{
    // While this object's handlers still exist.
    Shutdown();
    // The timer's callback captures this and uses the map and its lock, so the timer is destroyed
    // while those members still exist.
    m_pHandshakeTimer.reset();
}

// Arguments are checked before any member is written, so a call refused by these checks leaves the
// old settings in place. A null user or password counts as empty. An unknown kind returns false
// and leaves both out codes untouched.
bool CZeqAsyncSocks::Init(uint32_t uiKind, const sockaddr_in& proxyAddress, const char* pszUser,
    const char* pszPassword, EventCallback pCallback, void* pContext, uint32_t* pCode, uint32_t* pSystemCode)
{
    const std::string sUser = pszUser ? pszUser : "";
    const std::string sPassword = pszPassword ? pszPassword : "";
    if (uiKind > eNoProxy)
        return false;
    // Only SOCKS5 has the one-byte lengths. The SOCKS4 request carries no credentials, and the
    // HTTP header has no such limit.
    if (uiKind == eSocks5 && (sUser.size() > kMaxCredential || sPassword.size() > kMaxCredential)) {
        if (pCode)
            *pCode = eBufferTooSmall;
        if (pSystemCode)
            *pSystemCode = 0;
        return false;
    }
    m_uiKind = uiKind;
    m_proxyAddress = proxyAddress;
    m_sUser = sUser;
    m_sPassword = sPassword;
    m_pUserCallback = pCallback;
    m_pUserContext = pContext;
    // The user callback and its context are stored above because events may reach OnEvent as soon
    // as the engine runs.
    if (!StartEx(&CZeqAsyncSocks::OnEvent, this, pCode, pSystemCode))
        return false;
    std::lock_guard guard(m_mapLock);
    // The timer is built on Port(), so it follows a successful StartEx. Connect tests the pointer
    // before starting the check.
    m_pHandshakeTimer = std::make_unique<Zeq::Platform::Net::CNetTimer>(Port());
    m_bCheckingTimeouts = false;
    return true;
}

void CZeqAsyncSocks::SetNoProxy()
{
    // HandleEvent reads the kind again at each event instead of keeping it per connection, so
    // switch it only while no handshake is running.
    m_uiKind = eNoProxy;
}

// Takes effect for later Connect calls and does not restart the engine. An empty or null user
// leaves the authorization header out of the CONNECT request.
void CZeqAsyncSocks::SetHttpsProxy(
    const sockaddr_in& proxyAddress, const char* pszUser, const char* pszPassword)
{
    m_uiKind = eHttps;
    m_proxyAddress = proxyAddress;
    m_sUser = pszUser ? pszUser : "";
    m_sPassword = pszPassword ? pszPassword : "";
}

// Resolves the host to an IPv4 address first, so a proxy is given an address and never a name. A
// false return leaves no map entry behind, and no event has to be awaited for it.
bool CZeqAsyncSocks::Connect(const char* pszHost, uint16_t uiPort, void* pReference,
    uint32_t uiReferenceLength, HConnection& hConnection, uint32_t* pCode, uint32_t* pSystemCode)
{
    hConnection = HConnection::None;
    uint32_t uiAddress = 0;
    int iError = 0;
    if (!pszHost || !Zeq::Platform::Net::ResolveIpv4(pszHost, uiAddress, iError)) {
        if (pCode)
            *pCode = eGetHostNameFailed;
        if (pSystemCode)
            *pSystemCode = Zeq::Platform::WSAHOST_NOT_FOUND;
        return false;
    }
    THandshake handshake;
    // Direct connections get an entry as well, with bRunning false, so HandleEvent passes their
    // events straight on. A time-out of 0 leaves bWatched false, and the check then skips the
    // entry.
    handshake.bRunning = m_uiKind != eNoProxy;
    handshake.bWatched = handshake.bRunning && m_uiHandshakeTimeoutMs != 0;
    // The count starts before the TCP connection is made, so the time needed to reach the proxy
    // uses up part of the time-out.
    handshake.uiStartTick = Zeq::Platform::GetTickCount();
    handshake.destination.sin_family = AF_INET;
    handshake.destination.sin_port = htons(uiPort);
    handshake.destination.sin_addr.s_addr = uiAddress;

    // Held until the entry exists, so no event of the connection is handled
    // before it; the engine never calls back from inside Connect.
    uint32_t uiBind = 0;
    const uint32_t* pBind
        = Zeq::Platform::Net::CAdapterList::GetInstance().GetBindAddress(uiBind) ? &uiBind : nullptr;
    std::lock_guard guard(m_mapLock);
    bool bStarted = false;
    if (m_uiKind == eNoProxy) {
        bStarted = CZeqAsyncSocket::Connect(Zeq::Platform::Net::FormatIpv4(uiAddress).c_str(), uiPort,
            pReference, uiReferenceLength, 1, hConnection, pBind, pCode, pSystemCode);
    } else {
        // The link to the proxy starts as type 3, on which bytes travel without frames, because a
        // proxy does not know the engine's framing. TunnelUp changes it to type 1, the type a
        // direct connection has from the start.
        bStarted
            = CZeqAsyncSocket::Connect(Zeq::Platform::Net::FormatIpv4(m_proxyAddress.sin_addr.s_addr).c_str(),
                ntohs(m_proxyAddress.sin_port), pReference, uiReferenceLength, 3, hConnection, pBind, pCode,
                pSystemCode);
    }
    if (bStarted) {
        m_handshakes[hConnection] = handshake;
        // The check runs only while a handshake is watched: an idle engine
        // has no timer that could outlive it or the clock.
        if (handshake.bWatched && !m_bCheckingTimeouts && m_pHandshakeTimer) {
            // The flag keeps a second Connect from starting the running timer again;
            // CheckHandshakeTimeouts clears it under the same lock.
            m_bCheckingTimeouts = true;
            m_pHandshakeTimer->Start(kHandshakeCheckMs, [this] { CheckHandshakeTimeouts(); });
        }
    }
    return bStarted;
}

std::string CZeqAsyncSocks::Base64Encode(const std::string& sText)
{
    return Zeq::Ng::Base64Encode(sText);
}

std::string CZeqAsyncSocks::Base64Decode(const std::string& sText)
{
    std::string sBytes;
    Zeq::Ng::Base64Decode(sText, sBytes);
    return sBytes;
}

// Code 90 means granted, yet it can still end in the default text: Socks4Data also refuses a reply
// whose first byte is not 0.
const char* CZeqAsyncSocks::GetSocks4RefusalText(uint8_t byCode)
{
    switch (byCode) {
    case 91:
        return "Socks4 request rejected or failed";
    case 92:
        return "Socks4 request rejected because SOCKS server connect connect to identd on the client";
    case 93:
        return "Request rejected because the client program and identd report different user-ids";
    default:
        return "Socks4 reports undefined error";
    }
}

// The state decides first: in states 0 and 1 the reply byte is ignored. From state 2 on it picks
// the text, so reply 5 reads kTexts[4], "Connection refused".
const char* CZeqAsyncSocks::GetSocks5RefusalText(uint32_t uiState, uint8_t byReply)
{
    if (uiState == 0)
        return "Socks server has a protocol failure, does not allow anonymous authentication or RFC1929 "
               "User/Password authorisation";
    if (uiState == 1)
        return "Socks5 server replies User authentication failed";
    static const char* const kTexts[]
        = {"Socks5 - general SOCKS server failure", "Socks5 - connection not allowed by ruleset",
            "Socks5 - Network unreachable", "Socks5 - Host unreachable", "Socks5 - Connection refused",
            "Socks5 - TTL expired", "Socks5 - Command not supported", "Socks5 - Address type not supported"};
    // The range check comes before the index, so reply 0 and replies above 8 give the unspecified
    // text and never read outside the table.
    return byReply >= 1 && byReply <= 8 ? kTexts[byReply - 1] : "Socks5 - Unspecified error";
}

std::string CZeqAsyncSocks::BuildSocks4Request(const sockaddr_in& destination)
{
    return std::string {4, 1} + PortBytes(destination) + AddressBytes(destination) + std::string(1, '\0');
}

std::string CZeqAsyncSocks::BuildSocks5Authentication() const
{
    // Parentheses make this one byte of value 1, where braces would make two bytes. The casts of
    // the sizes rely on the limit checked in Init. "user" and "pass" give 01 04 user 04 pass;
    // empty credentials give 01 00 00.
    return std::string(1, 1) + static_cast<char>(m_sUser.size()) + m_sUser
        + static_cast<char>(m_sPassword.size()) + m_sPassword;
}

std::string CZeqAsyncSocks::BuildSocks5Connect(const sockaddr_in& destination)
{
    // Version 5, command 1 (connect), a reserved 0 and address type 1 (IPv4), then four address
    // bytes and two port bytes, ten in all.
    return std::string {5, 1, 0, 1} + AddressBytes(destination) + PortBytes(destination);
}

std::string CZeqAsyncSocks::BuildConnectRequest(const sockaddr_in& destination) const
{
    // The port asked for, not a fixed one: a tunnel to another port would
    // reach the wrong service.
    std::string sRequest = "CONNECT " + Zeq::Platform::Net::FormatIpv4(destination.sin_addr.s_addr) + ":"
        + std::to_string(ntohs(destination.sin_port)) + " HTTP/1.1\r\n";
    // The user name alone decides: without one no credentials are sent, even if a password was
    // set.
    if (m_sUser.empty())
        return sRequest + "\r\n";
    return sRequest + "Proxy-authorization: Basic " + Base64Encode(m_sUser + ":" + m_sPassword) + "\r\n\r\n";
}

// --- events ---

void CZeqAsyncSocks::OnEvent(void* pContext, CZeqAsyncSocket*, uint32_t uiEvent, uint32_t uiPort,
    HConnection hConnection, void* pData, uint32_t uiDataLength, void* pReference, uint32_t uiReferenceLength,
    const void* pBuffer, uint32_t uiBufferLength, uint32_t uiTag, uint32_t uiCode, uint32_t uiSystemCode)
{
    // Init registered this object as the engine's context, so the cast gives back the object
    // itself.
    static_cast<CZeqAsyncSocks*>(pContext)->HandleEvent(
        TEvent {nullptr, pContext, uiEvent, uiPort, hConnection, pData, uiDataLength, pReference,
            uiReferenceLength, pBuffer, uiBufferLength, uiTag, uiCode, uiSystemCode});
}

void CZeqAsyncSocks::PassOn(const TEvent& event)
{
    PassOn(event, event.uiEvent, event.pBuffer, event.uiBufferLength, event.uiCode, event.uiSystemCode);
}

// Lets a handler report another event than the one it received, with its own text and codes, while
// the connection, its data and its reference stay those of the original.
void CZeqAsyncSocks::PassOn(const TEvent& event, uint32_t uiEvent, const void* pBuffer, uint32_t uiLength,
    uint32_t uiCode, uint32_t uiSystemCode)
{
    // Without a user callback the event is dropped. The tag is handed on only with a send
    // notification; for other events the user gets 0.
    if (m_pUserCallback)
        m_pUserCallback(m_pUserContext, this, uiEvent, event.uiPort, event.hConnection, event.pData,
            event.uiDataLength, event.pReference, event.uiReferenceLength, pBuffer, uiLength,
            uiEvent == eSendBufferNotification ? event.uiTag : 0, uiCode, uiSystemCode);
}

// For handshake bytes only, while the connection is still raw. After TunnelUp the same Send would
// wrap them in a frame.
bool CZeqAsyncSocks::SendBytes(HConnection hConnection, const std::string& sBytes)
{
    return Send(hConnection, sBytes.data(), static_cast<uint32_t>(sBytes.size()));
}

void CZeqAsyncSocks::HandleEvent(const TEvent& event)
{
    std::unique_lock lock(m_mapLock);
    auto it = m_handshakes.find(event.hConnection);
    // No entry means that Connect did not make the connection or that its end has already been
    // handled; the event goes to the user unchanged.
    if (it == m_handshakes.end()) {
        lock.unlock();
        PassOn(event);
        return;
    }
    // Events of one connection never overlap (a send notification aside,
    // which touches no entry), so the entry is worked on outside the lock.
    THandshake& handshake = it->second;
    // References into a std::map stay valid while other entries are added or removed, so this one
    // can be used without the lock until the end event erases it.
    lock.unlock();

    switch (event.uiEvent) {
    case eConnected:
        if (!handshake.bRunning) {
            PassOn(event);
        } else if (m_uiKind == eSocks4) {
            SendBytes(event.hConnection, BuildSocks4Request(handshake.destination));
        } else if (m_uiKind == eSocks5) {
            handshake.uiSocks5State = 0;
            // The greeting offers two methods: 0, no authentication, and 2, user name and
            // password. The proxy's choice decides whether state 1 is entered.
            SendBytes(event.hConnection, std::string {5, 2, 0, 2});
        } else {
            handshake.sResponse.clear();
            SendBytes(event.hConnection, BuildConnectRequest(handshake.destination));
        }
        return;
    case eData:
        // Bytes that still arrive after a refusal are dropped, since the user has already been
        // told that the connection ended.
        if (!handshake.bRunning)
            PassOn(event);
        else if (!handshake.bReported)
            OnHandshakeData(event, handshake);
        return;
    case eConnectError:
    case eClosed: {
        lock.lock();
        // Copied because the erase destroys the entry, while its flags still decide what the user
        // hears.
        const THandshake ended = handshake;
        m_handshakes.erase(event.hConnection);
        lock.unlock();
        if (ended.bReported)
            return;
        // CheckHandshakeTimeouts only marks the entry and ends the connection; the report is made
        // here, from the engine's own end event.
        if (ended.bTimedOut) {
            const std::string sText = kHandshakeTimeoutText;
            PassOn(event, eConnectError, sText.c_str(), static_cast<uint32_t>(sText.size()), 0,
                Zeq::Platform::WSAETIMEDOUT);
            return;
        }
        if (event.uiEvent == eClosed && ended.bRunning) {
            // The proxy connection ended before the tunnel stood: the user
            // hears of the failure (SOCKS5 names the step that failed).
            const std::string sText = m_uiKind == eSocks5
                ? GetSocks5RefusalText(ended.uiSocks5State, 0)
                : std::string(static_cast<const char*>(event.pBuffer),
                    event.uiBufferLength ? event.uiBufferLength - 1 : 0);
            PassOn(event, eConnectError, sText.c_str(), static_cast<uint32_t>(sText.size()), event.uiCode,
                event.uiSystemCode);
            return;
        }
        // Reached by a failed connect, to the proxy or directly, and by the close of an
        // established connection. The engine's own text and codes are kept.
        PassOn(event);
        return;
    }
    default:
        PassOn(event);
        return;
    }
}

// The parsers read sResponse from its start and return without changing anything while a reply is
// incomplete, so the next piece simply resumes the work.
void CZeqAsyncSocks::OnHandshakeData(const TEvent& event, THandshake& handshake)
{
    // Replies may arrive in pieces: gather until one is complete.
    handshake.sResponse.append(static_cast<const char*>(event.pBuffer), event.uiBufferLength);
    if (m_uiKind == eSocks4)
        Socks4Data(event, handshake);
    else if (m_uiKind == eSocks5)
        Socks5Data(event, handshake);
    else
        HttpsData(event, handshake);
}

// A SOCKS4 reply is always eight bytes, of which the first two decide. With four bytes here
// nothing happens yet; anything beyond eight is left to TunnelUp.
void CZeqAsyncSocks::Socks4Data(const TEvent& event, THandshake& handshake)
{
    const std::string& s = handshake.sResponse;
    if (s.size() < 8)
        return;
    if (s[0] == 0 && static_cast<uint8_t>(s[1]) == 90)
        TunnelUp(event, handshake, 8);
    else
        Refuse(event, handshake, GetSocks4RefusalText(static_cast<uint8_t>(s[1])));
}

// Steps through state 0 (greeting), 1 (authentication, skipped if the proxy chose method 0), 2
// (connect) and 3 (done). Each finished reply is cut from the front of sResponse, so the next
// state again reads from index 0.
void CZeqAsyncSocks::Socks5Data(const TEvent& event, THandshake& handshake)
{
    std::string& s = handshake.sResponse;
    // char may be signed, so a byte such as 200 would otherwise become negative and spoil the
    // comparisons and the length sum.
    const auto Byte = [&s](size_t i) { return static_cast<uint8_t>(s[i]); };
    // A refusal ends the connection at once: a proxy that refused need not
    // close it, and its next bytes are of no interest.
    const auto Fail = [&](uint8_t byReply) {
        Refuse(event, handshake, GetSocks5RefusalText(handshake.uiSocks5State, byReply));
    };
    // Loops because one read may hold several replies. It leaves when a reply is incomplete, when
    // Refuse sets bReported or when TunnelUp clears bRunning.
    while (!handshake.bReported && handshake.bRunning) {
        if (handshake.uiSocks5State == 0) {
            if (s.size() < 2)
                return;
            if (Byte(0) == 5 && Byte(1) == 0) {
                handshake.uiSocks5State = 2;
                SendBytes(event.hConnection, BuildSocks5Connect(handshake.destination));
            } else if (Byte(0) == 5 && Byte(1) == 2) {
                handshake.uiSocks5State = 1;
                SendBytes(event.hConnection, BuildSocks5Authentication());
            } else {
                return Fail(0);
            }
            s.erase(0, 2);
        } else if (handshake.uiSocks5State == 1) {
            if (s.size() < 2)
                return;
            if (Byte(0) != 1 || Byte(1) != 0)
                return Fail(0);
            handshake.uiSocks5State = 2;
            SendBytes(event.hConnection, BuildSocks5Connect(handshake.destination));
            s.erase(0, 2);
        } else {
            if (s.size() < 4)
                return;
            if (Byte(0) != 5 || Byte(2) != 0)
                return Fail(0);
            // Tested before the address is looked at, so a refusal is named even if the proxy
            // sends just the first four bytes.
            if (Byte(1) != 0)
                return Fail(Byte(1));
            // The reply is 4 header bytes, the address and 2 port bytes: IPv4 4+4+2 = 10, IPv6
            // 4+16+2 = 22, a name 4+1+n+2 = 7+n, so 18 for a name of 11 bytes. It stays 0 while
            // the name's length byte has not arrived, and the code waits.
            size_t uiLength = 0;
            if (Byte(3) == 1)
                uiLength = 10;
            else if (Byte(3) == 4)
                uiLength = 22;
            else if (Byte(3) == 3 && s.size() >= 5)
                uiLength = 7 + Byte(4);
            else if (Byte(3) != 3)
                return Fail(0);
            if (uiLength == 0 || s.size() < uiLength)
                return;
            handshake.uiSocks5State = 3;
            TunnelUp(event, handshake, uiLength);
        }
    }
}

void CZeqAsyncSocks::HttpsData(const TEvent& event, THandshake& handshake)
{
    const std::string& s = handshake.sResponse;
    const size_t uiEnd = s.find("\r\n\r\n");
    if (uiEnd == std::string::npos) {
        // The limit bounds the memory a proxy can fill without ever finishing its header. It
        // applies only while the blank line is absent.
        if (s.size() > kMaxProxyAnswer)
            Refuse(event, handshake, RefusalText(s));
        return;
    }
    if (IsHttpSuccess(s)) {
        TunnelUp(event, handshake, uiEnd + 4);
        return;
    }
    Refuse(event, handshake, RefusalText(s));
}

bool CZeqAsyncSocks::IsHttpSuccess(std::string_view sAnswer)
{
    // Only the status line counts: "HTTP/1.x 200" and then a space or its end.
    const std::string_view sLine = sAnswer.substr(0, sAnswer.find("\r\n"));
    // "HTTP/1.1" is 8 bytes and " 200" another 4, hence 12. The byte after them must be a space:
    // "HTTP/1.1 2000 OK" has a '0' there and fails.
    return sLine.size() >= 12 && sLine.substr(0, 7) == "HTTP/1." && sLine[7] >= '0' && sLine[7] <= '9'
        && sLine.substr(8, 4) == " 200" && (sLine.size() == 12 || sLine[12] == ' ');
}

std::string CZeqAsyncSocks::RefusalText(std::string_view sAnswer)
{
    // The status line after "HTTP/1.x ", cut to a length a user can read.
    const std::string_view sLine = sAnswer.substr(0, sAnswer.find("\r\n"));
    // "HTTP/1.1 " is nine bytes, so a line no longer than that has no text left. The test also
    // keeps substr(9) from throwing on a shorter line.
    if (sLine.size() <= 9)
        return {};
    return std::string(Zeq::Platform::Utf8Prefix(sLine.substr(9), kMaxRefusalText));
}

void CZeqAsyncSocks::TunnelUp(const TEvent& event, THandshake& handshake, size_t uiReplyLength)
{
    // First of all steps, so that the time-out check can no longer end a tunnel that already
    // stands.
    Unwatch(handshake);
    handshake.bRunning = false;
    // The type changes before the surplus bytes are handed back and before the user hears
    // eConnected: those bytes are frames already, and a Send from the callback must be framed as
    // well.
    SetConnectionType(event.hConnection, 1);
    // The user's eConnected carries the proxy's answer. It is copied because sResponse is cleared
    // before that report.
    const std::string sReply = handshake.sResponse.substr(0, uiReplyLength);
    // What the destination sent behind the proxy's answer is its first data.
    if (handshake.sResponse.size() > uiReplyLength)
        PassBackReceived(event.hConnection, handshake.sResponse.data() + uiReplyLength,
            static_cast<uint32_t>(handshake.sResponse.size() - uiReplyLength));
    handshake.sResponse.clear();
    PassOn(event, eConnected, sReply.data(), static_cast<uint32_t>(sReply.size()), 0, 0);
}

void CZeqAsyncSocks::Refuse(const TEvent& event, THandshake& handshake, const std::string& sText)
{
    // The refused connection to the proxy is ended; its end is this report.
    Unwatch(handshake);
    // Set before the connection is ended, so that the eClosed that follows finds it and is not
    // reported a second time.
    handshake.bReported = true;
    EndConnection(event.hConnection);
    PassOn(event, eConnectError, sText.c_str(), static_cast<uint32_t>(sText.size()), 0, 0);
}

// The time-out check reads this flag for all entries under the lock. The mutex is not recursive,
// so callers must not hold it.
void CZeqAsyncSocks::Unwatch(THandshake& handshake)
{
    std::lock_guard guard(m_mapLock);
    handshake.bWatched = false;
}

// Works in two passes: expired entries are marked and collected under the lock, and their
// connections are ended once it is released.
void CZeqAsyncSocks::CheckHandshakeTimeouts()
{
    const uint32_t uiNow = Zeq::Platform::GetTickCount();
    // Kept outside the locked block because the end events need m_mapLock in HandleEvent, which
    // must be able to take it.
    std::vector<HConnection> expired;
    {
        std::lock_guard guard(m_mapLock);
        bool bWatching = false;
        for (auto& [hConnection, handshake] : m_handshakes) {
            // Unsigned tick arithmetic stays right across the wrap.
            if (handshake.bWatched && uiNow - handshake.uiStartTick >= m_uiHandshakeTimeoutMs) {
                // Cleared so that the next check, which may run before the end event arrives, does
                // not expire the same connection again. With a start tick of 0xFFFFFFF0 and a
                // current tick of 0x10 the difference above is 32.
                handshake.bWatched = false;
                handshake.bTimedOut = true;
                expired.push_back(hConnection);
            }
            bWatching = bWatching || handshake.bWatched;
        }
        // With nothing left to watch the timer stops; the next Connect that needs it sees the
        // cleared flag and starts it again.
        if (!bWatching && m_bCheckingTimeouts) {
            m_bCheckingTimeouts = false;
            m_pHandshakeTimer->Cancel();
        }
    }
    // Its eClosed becomes the user's eConnectError.
    for (const HConnection hConnection : expired)
        EndConnection(hConnection);
}
