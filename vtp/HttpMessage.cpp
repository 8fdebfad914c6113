/*
 * Reads HTTP messages piece by piece as bytes arrive and turns a proxy request into the header
 * block to send on. Feed drives a state machine: FeedHeader gathers bytes up to the blank line,
 * ParseHeaderBlock fills the header store, StartBody picks the body framing, and FeedChunked or a
 * byte counter finds the end. Request bodies are kept for TakeBody, response bodies are just
 * measured. For a request, ParseRequestLine has to fill the THttpRequest before RewriteRequest
 * uses it. Reset prepares the reader for another message.
 */
#include "vtp/HttpMessage.h"

#include <algorithm>
#include <cctype>

namespace Zav::InternetExplorerProxy {

namespace {

// Limits the lines of a chunked body, that is size lines, chunk ends and trailers. Without it, a
// peer that never sends a newline could make m_sLine grow without end. A line of 8192 characters
// passes and one more makes the message invalid.
constexpr size_t kMaxLine = 8192;

std::string Lower(std::string sText)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes from 0x80 up.
    std::transform(sText.begin(), sText.end(), sText.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return sText;
}

std::string Trim(const std::string& sText)
{
    const size_t uiStart = sText.find_first_not_of(" \t\r\n");
    if (uiStart == std::string::npos) {
        return {};
    }
    const size_t uiEnd = sText.find_last_not_of(" \t\r\n");
    return sText.substr(uiStart, uiEnd - uiStart + 1);
}

bool IsTokenChar(unsigned char c)
{
    // The string_view leaves out the literal's closing zero, so a NUL byte in a name is not taken
    // for a token character.
    return std::isalnum(c) != 0 || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string::npos;
}

// Digits only, without overflow.
bool ReadLength(const std::string& sText, uint64_t& uiLength)
{
    // Eighteen digits are at most 999999999999999999, which fits in 64 bits, so the loop needs no
    // overflow check. An empty text is refused rather than read as 0. On a bad character uiLength
    // may hold a partial value, so use it only after true.
    if (sText.empty() || sText.size() > 18) {
        return false;
    }
    uiLength = 0;
    for (const char c : sText) {
        if (c < '0' || c > '9') {
            return false;
        }
        uiLength = uiLength * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// The headers that concern one connection only, never passed on.
constexpr const char* kHopByHop[]
    = {"connection", "keep-alive", "proxy-authenticate", "proxy-authorization", "proxy-connection", "te", "trailer",
        "upgrade"};

} // namespace

bool THttpHeaderStore::Get(const std::string& sName, std::string& sValue) const
{
    const auto found = headers.find(Lower(sName));
    if (found == headers.end() || found->second.empty()) {
        return false;
    }
    // With repeated headers the first value wins. When the header is absent, sValue keeps what the
    // caller had in it.
    sValue = found->second.front();
    return true;
}

void THttpHeaderStore::Add(const std::string& sName, const std::string& sValue)
{
    // Repeats are collected, not overwritten, which lets StartBody compare several content-length
    // values. Names are stored in lower case, so direct lookups in the map must use lower case
    // too.
    headers[Lower(sName)].push_back(Trim(sValue));
}

void THttpHeaderStore::Remove(const std::string& sName)
{
    headers.erase(Lower(sName));
}

void THttpHeaderStore::Serialise(std::string& sOut) const
{
    // Appends to sOut without clearing it. Each stored value gets a line of its own, and the names
    // go out in lower case as they were stored.
    sOut += sFirstLine + "\r\n";
    for (const auto& [sName, values] : headers) {
        for (const std::string& sValue : values) {
            sOut += sName + ": " + sValue + "\r\n";
        }
    }
    sOut += "\r\n";
}

void THttpHeaderStore::Clear()
{
    sFirstLine.clear();
    headers.clear();
}

void THttpMessageReader::Reset()
{
    // m_bRequest is left alone, so the reader goes on treating its input as requests or responses
    // as before.
    m_eState = EState::ReadingHeader;
    m_sHeaderBytes.clear();
    m_headers.Clear();
    m_sBody.clear();
    m_uiRemaining = 0;
    m_sLine.clear();
}

std::string THttpMessageReader::TakeBody()
{
    std::string sBody;
    // The swap leaves m_sBody empty, so a caller can take the body in parts between calls to Feed
    // without seeing the same bytes twice.
    sBody.swap(m_sBody);
    return sBody;
}

size_t THttpMessageReader::Feed(const uint8_t* pData, size_t uiLength)
{
    // The return value is the number of bytes used. It can be less than uiLength once a message is
    // complete or invalid; the rest belongs to whatever follows, and the caller has to keep it.
    size_t uiConsumed = 0;
    while (uiConsumed < uiLength) {
        const uint8_t* p = pData + uiConsumed;
        const size_t uiLeft = uiLength - uiConsumed;
        switch (m_eState) {
        case EState::ReadingHeader:
            uiConsumed += FeedHeader(p, uiLeft);
            break;
        case EState::ReadingBody: {
            // m_uiRemaining is above zero in this state because StartBody completes a zero length
            // at once, so each pass makes progress. With 10 bytes left and 14 given, 10 are taken
            // and 4 stay for the next message.
            const size_t uiTake = static_cast<size_t>(std::min<uint64_t>(m_uiRemaining, uiLeft));
            if (m_bRequest) {
                m_sBody.append(reinterpret_cast<const char*>(p), uiTake);
            }
            m_uiRemaining -= uiTake;
            uiConsumed += uiTake;
            if (m_uiRemaining == 0) {
                m_eState = EState::Complete;
            }
            break;
        }
        case EState::ChunkSizeLine:
        case EState::ChunkData:
        case EState::ChunkDataEnd:
        case EState::Trailer:
            uiConsumed += FeedChunked(p, uiLeft);
            break;
        case EState::UntilClose:
            // The end of such a message is the end of the connection, so all bytes are accepted
            // and the state never becomes Complete.
            return uiLength;
        case EState::Complete:
        case EState::Invalid:
            return uiConsumed;
        }
    }
    return uiConsumed;
}

size_t THttpMessageReader::FeedHeader(const uint8_t* pData, size_t uiLength)
{
    const size_t uiBefore = m_sHeaderBytes.size();
    // Look for the blank line from where an earlier read may have ended in it.
    m_sHeaderBytes.append(reinterpret_cast<const char*>(pData), std::min(uiLength, kMaxHeaderBytes + 4));
    size_t uiEnd = std::string::npos;
    // Both "\n\n" and "\n\r\n" end the header. If 17 bytes ending in "\r\n\r" are held and "\nabc"
    // arrives, the scan starts at 14, finds the newline at 15 and sets uiEnd to 18.
    for (size_t i = uiBefore > 3 ? uiBefore - 3 : 0; i < m_sHeaderBytes.size(); ++i) {
        if (m_sHeaderBytes[i] != '\n') {
            continue;
        }
        if (i + 1 < m_sHeaderBytes.size() && m_sHeaderBytes[i + 1] == '\n') {
            uiEnd = i + 2;
            break;
        }
        if (i + 2 < m_sHeaderBytes.size() && m_sHeaderBytes[i + 1] == '\r' && m_sHeaderBytes[i + 2] == '\n') {
            uiEnd = i + 3;
            break;
        }
    }
    if (uiEnd == std::string::npos) {
        if (m_sHeaderBytes.size() > kMaxHeaderBytes) {
            m_eState = EState::Invalid;
        }
        return uiLength;
    }
    // Counts only this call's share of the header: with uiEnd 18 and 17 bytes held before, 1 byte
    // is consumed. The resize then drops the body bytes that were appended along with it, and Feed
    // hands them to the body state.
    const size_t uiConsumed = uiEnd - uiBefore;
    m_sHeaderBytes.resize(uiEnd);
    if (uiEnd > kMaxHeaderBytes || !ParseHeaderBlock()) {
        m_eState = EState::Invalid;
        return uiConsumed;
    }
    StartBody();
    return uiConsumed;
}

bool THttpMessageReader::ParseHeaderBlock()
{
    m_headers.Clear();
    size_t uiPosition = 0;
    bool bFirst = true;
    while (uiPosition < m_sHeaderBytes.size()) {
        size_t uiEnd = m_sHeaderBytes.find('\n', uiPosition);
        if (uiEnd == std::string::npos) {
            uiEnd = m_sHeaderBytes.size();
        }
        std::string sLine = m_sHeaderBytes.substr(uiPosition, uiEnd - uiPosition);
        uiPosition = uiEnd + 1;
        if (!sLine.empty() && sLine.back() == '\r') {
            sLine.pop_back();
        }
        if (bFirst) {
            if (sLine.empty()) {
                continue; // empty lines before a request line are ignored
            }
            m_headers.sFirstLine = Trim(sLine);
            bFirst = false;
            continue;
        }
        if (sLine.empty()) {
            break;
        }
        // Folded lines and names with blanks are refused.
        const size_t uiColon = sLine.find(':');
        if (uiColon == std::string::npos || uiColon == 0) {
            return false;
        }
        // The check covers everything before the colon, so "Host : x" fails on the blank, and a
        // folded line fails on its leading blank.
        for (size_t i = 0; i < uiColon; ++i) {
            if (!IsTokenChar(static_cast<unsigned char>(sLine[i]))) {
                return false;
            }
        }
        m_headers.Add(sLine.substr(0, uiColon), sLine.substr(uiColon + 1));
    }
    // False when nothing but empty lines was found, so a message without a first line is invalid.
    return !bFirst;
}

void THttpMessageReader::StartBody()
{
    const auto transfer = m_headers.headers.find("transfer-encoding");
    const auto length = m_headers.headers.find("content-length");
    if (transfer != m_headers.headers.end()) {
        // The last coding decides the framing: "gzip, chunked" gives "chunked". back() is valid
        // because Add never leaves a name without a value.
        const std::string& sLast = transfer->second.back();
        const size_t uiComma = sLast.rfind(',');
        const std::string sCoding = Lower(Trim(uiComma == std::string::npos ? sLast : sLast.substr(uiComma + 1)));
        if (sCoding == "chunked" && !(m_bRequest && length != m_headers.headers.end())) {
            // Reached with a content-length only for a response. The chunked framing wins, and the
            // stale length is removed so the stored headers do not contradict it.
            m_headers.Remove("content-length");
            m_eState = EState::ChunkSizeLine;
            return;
        }
        // A request must be chunked last and carry no other length.
        m_eState = m_bRequest ? EState::Invalid : EState::UntilClose;
        return;
    }
    if (length != m_headers.headers.end()) {
        uint64_t uiLength = 0;
        for (const std::string& sValue : length->second) {
            uint64_t uiValue = 0;
            // Repeated lengths must agree: 5 and 5 pass, 5 and 6 do not. The address comparison
            // exempts the first value, which has nothing to be compared with yet.
            if (!ReadLength(sValue, uiValue) || (&sValue != &length->second.front() && uiValue != uiLength)) {
                m_eState = EState::Invalid;
                return;
            }
            uiLength = uiValue;
        }
        m_uiRemaining = uiLength;
        m_eState = uiLength == 0 ? EState::Complete : EState::ReadingBody;
        return;
    }
    // Without any length a request has no body, while a response runs until the connection closes.
    m_eState = m_bRequest ? EState::Complete : EState::UntilClose;
}

size_t THttpMessageReader::FeedChunked(const uint8_t* pData, size_t uiLength)
{
    size_t i = 0;
    // "5\r\nhello\r\n0\r\n\r\n" goes from size line to data, data end, size line and trailer, then
    // Complete. For a request all 15 bytes land in m_sBody, framing included, so the body can be
    // sent on unchanged under its transfer-encoding header.
    while (i < uiLength && m_eState != EState::Complete && m_eState != EState::Invalid) {
        if (m_eState == EState::ChunkData) {
            const size_t uiTake = static_cast<size_t>(std::min<uint64_t>(m_uiRemaining, uiLength - i));
            if (m_bRequest) {
                m_sBody.append(reinterpret_cast<const char*>(pData + i), uiTake);
            }
            i += uiTake;
            m_uiRemaining -= uiTake;
            if (m_uiRemaining == 0) {
                m_eState = EState::ChunkDataEnd;
            }
            continue;
        }
        const char c = static_cast<char>(pData[i++]);
        if (m_bRequest) {
            m_sBody.push_back(c);
        }
        if (c != '\n') {
            m_sLine.push_back(c);
            if (m_sLine.size() > kMaxLine) {
                m_eState = EState::Invalid;
            }
            continue;
        }
        std::string sLine;
        // The line may have been collected over several calls. Swapping it out also empties
        // m_sLine for the next line.
        sLine.swap(m_sLine);
        if (!sLine.empty() && sLine.back() == '\r') {
            sLine.pop_back();
        }
        if (m_eState == EState::ChunkDataEnd) {
            m_eState = sLine.empty() ? EState::ChunkSizeLine : EState::Invalid;
        } else if (m_eState == EState::Trailer) {
            if (sLine.empty()) {
                m_eState = EState::Complete;
            }
        } else {
            // chunk-size [ chunk-ext ]: hex digits, then nothing, ';' or blanks.
            size_t uiDigits = 0;
            uint64_t uiSize = 0;
            while (uiDigits < sLine.size() && std::isxdigit(static_cast<unsigned char>(sLine[uiDigits])) != 0) {
                const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(sLine[uiDigits])));
                // "1a" becomes 1 * 16 + 10 = 26. A long run of digits can wrap the value, but the
                // limit of 15 digits below, 60 bits, rejects it before it is used.
                uiSize = uiSize * 16 + static_cast<uint64_t>(d <= '9' ? d - '0' : d - 'a' + 10);
                ++uiDigits;
            }
            // The end of the line counts as ';', so a bare size and a size with an extension pass
            // the same test.
            const char cNext = uiDigits < sLine.size() ? sLine[uiDigits] : ';';
            if (uiDigits == 0 || uiDigits > 15 || (cNext != ';' && cNext != ' ' && cNext != '\t')) {
                m_eState = EState::Invalid;
            } else if (uiSize == 0) {
                m_eState = EState::Trailer;
            } else {
                m_uiRemaining = uiSize;
                m_eState = EState::ChunkData;
            }
        }
    }
    return i;
}

bool IsValidHostName(const std::string& sHost)
{
    if (sHost.empty() || sHost.size() > 253) {
        return false;
    }
    size_t uiStart = 0;
    // The <= matters for a trailing dot: for "a." the second pass starts at 2, finds an empty
    // label and refuses the name. The empty check also has to come first, as the hyphen tests
    // index into the label.
    while (uiStart <= sHost.size()) {
        size_t uiEnd = sHost.find('.', uiStart);
        if (uiEnd == std::string::npos) {
            uiEnd = sHost.size();
        }
        const size_t uiLength = uiEnd - uiStart;
        if (uiLength == 0 || uiLength > 63 || sHost[uiStart] == '-' || sHost[uiEnd - 1] == '-') {
            return false;
        }
        for (size_t i = uiStart; i < uiEnd; ++i) {
            const auto c = static_cast<unsigned char>(sHost[i]);
            if (!(std::isalnum(c) && c < 0x80) && c != '-' && c != '_') {
                return false;
            }
        }
        uiStart = uiEnd + 1;
    }
    return true;
}

bool ParseRequestLine(const std::string& sFirstLine, THttpRequest& request)
{
    static constexpr const char* kMethods[] = {"GET", "CONNECT", "POST", "OPTIONS", "HEAD", "PROPFIND"};
    const size_t uiSpace = sFirstLine.find(' ');
    if (uiSpace == std::string::npos || uiSpace == 0) {
        return false;
    }
    request = THttpRequest {};
    request.sMethod = sFirstLine.substr(0, uiSpace);
    for (int i = 0; i < 6; ++i) {
        if (request.sMethod == kMethods[i]) {
            // The table order has to match the EMethod values from 1 up. An unlisted method keeps
            // the default eMethod and does not fail the parse; its text stays in sMethod.
            request.eMethod = static_cast<THttpRequest::EMethod>(i + 1);
        }
    }
    size_t uiPosition = uiSpace;
    const size_t uiScheme = sFirstLine.find("://", uiPosition);
    if (uiScheme != std::string::npos) {
        uiPosition = uiScheme + 3;
    } else {
        uiPosition = sFirstLine.find_first_not_of(' ', uiPosition);
        if (uiPosition == std::string::npos) {
            return false;
        }
    }
    if (sFirstLine[uiPosition] != '/') {
        const size_t uiEnd = sFirstLine.find_first_of(" /", uiPosition);
        const std::string sAuthority
            = sFirstLine.substr(uiPosition, uiEnd == std::string::npos ? std::string::npos : uiEnd - uiPosition);
        uiPosition = uiEnd == std::string::npos ? sFirstLine.size() : uiEnd;
        const size_t uiColon = sAuthority.find(':');
        request.sHost = sAuthority.substr(0, uiColon);
        if (uiColon != std::string::npos) {
            uint64_t uiPort = 0;
            if (!ReadLength(sAuthority.substr(uiColon + 1), uiPort) || uiPort < 1 || uiPort > 65535) {
                return false;
            }
            request.iPort = static_cast<int>(uiPort);
        }
        // The host goes on to the service's TCP proxy as it is written.
        if (!IsValidHostName(request.sHost)) {
            return false;
        }
    }
    if (uiPosition >= sFirstLine.size()) {
        return false;
    }
    if (sFirstLine[uiPosition] == ' ') {
        // An authority without a path gets "/", which also covers the CONNECT form.
        request.sPath = "/";
    } else {
        const size_t uiEnd = sFirstLine.find(' ', uiPosition);
        if (uiEnd == std::string::npos) {
            return false;
        }
        request.sPath = sFirstLine.substr(uiPosition, uiEnd - uiPosition);
        uiPosition = uiEnd;
    }
    uiPosition = sFirstLine.find_first_not_of(' ', uiPosition);
    if (uiPosition == std::string::npos) {
        return false;
    }
    const std::string sVersion = Lower(sFirstLine.substr(uiPosition));
    if (sVersion == "http/1.0") {
        request.iVersion = 0;
    } else if (sVersion == "http/1.1") {
        request.iVersion = 1;
    } else {
        return false;
    }
    return true;
}

bool RewriteRequest(const THttpMessageReader& reader, THttpRequest& request)
{
    if (request.eMethod == THttpRequest::Connect) {
        return false;
    }
    THttpHeaderStore headers = reader.GetHeaders();
    // Port 80 is left out of the expected value, while port 8080 gives "host:8080". A host header
    // that differs from the target is refused, so the two cannot name different servers.
    const std::string sExpected
        = request.iPort == 80 ? request.sHost : request.sHost + ":" + std::to_string(request.iPort);
    std::string sHost;
    if (headers.Get("host", sHost)) {
        if (sHost != sExpected) {
            return false;
        }
    } else {
        headers.Add("host", sExpected);
    }
    std::string sConnection;
    if (headers.Get("connection", sConnection)) {
        // Headers the connection header names are hop-by-hop too.
        size_t uiStart = 0;
        while (uiStart <= sConnection.size()) {
            size_t uiComma = sConnection.find(',', uiStart);
            if (uiComma == std::string::npos) {
                uiComma = sConnection.size();
            }
            const std::string sName = Trim(sConnection.substr(uiStart, uiComma - uiStart));
            // These three are kept even when the connection header names them, because the
            // receiver needs them to find the target and the end of the body.
            if (!sName.empty() && Lower(sName) != "host" && Lower(sName) != "content-length"
                && Lower(sName) != "transfer-encoding") {
                headers.Remove(sName);
            }
            uiStart = uiComma + 1;
        }
    }
    // transfer-encoding is not in the list, since request bodies are kept with their chunk framing
    // and would be unreadable without it.
    for (const char* pszName : kHopByHop) {
        headers.Remove(pszName);
    }
    headers.sFirstLine = request.sMethod + " " + request.sPath + " HTTP/1.1";
    request.forward.clear();
    headers.Serialise(request.forward);
    return true;
}

} // namespace Zav::InternetExplorerProxy
