#pragma once
// The small HTTP/1.1 toolkit of the browser's local proxy: a header store,
// a message reader that finds where a message ends (RFC 9112: chunked
// transfer coding in any letter case, a Content-Length of digits only, no
// length for a request meaning no body) so pipelined requests stay apart,
// the request-line parser, and the rewriting of a request's head into
// origin form for the TCP session. A header block may arrive over several
// reads, up to a cap; a body is handed on as it arrives, never kept whole.
//
// One object belongs to one thread at a time.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Zav::InternetExplorerProxy {

struct THttpHeaderStore
{
    std::string sFirstLine;
    // Lower-case names in byte order; values in arrival order, trimmed.
    std::map<std::string, std::vector<std::string>> headers;

    bool Get(const std::string& sName, std::string& sValue) const;
    void Add(const std::string& sName, const std::string& sValue);
    void Remove(const std::string& sName);
    // The first line, each header as "name: value", CR LF after each and one
    // more after the block.
    void Serialise(std::string& sOut) const;
    void Clear();
};

class THttpMessageReader
{
public:
    enum class EState { ReadingHeader, ReadingBody, ChunkSizeLine, ChunkData, ChunkDataEnd, Trailer, UntilClose,
        Complete, Invalid };
    // A header block larger than this is refused.
    static constexpr size_t kMaxHeaderBytes = 64 * 1024;

    // bRequest: a request (its body bytes are kept until taken; no length
    // means no body) or a response (only followed; no length means until the
    // connection closes).
    explicit THttpMessageReader(bool bRequest)
        : m_bRequest(bRequest)
    {
    }

    // Takes bytes of the stream and returns how many belong to this message;
    // the rest begins the next one (after Reset).
    size_t Feed(const uint8_t* pData, size_t uiLength);
    void Reset();

    EState GetState() const { return m_eState; }
    bool IsComplete() const { return m_eState == EState::Complete; }
    // The header block is read (the body may still be coming).
    bool HasHeader() const { return m_eState != EState::ReadingHeader && m_eState != EState::Invalid; }
    bool IsInvalid() const { return m_eState == EState::Invalid; }
    const THttpHeaderStore& GetHeaders() const { return m_headers; }
    THttpHeaderStore& GetHeaders() { return m_headers; }
    // The body bytes read since they were last taken, chunk framing included.
    const std::string& GetBody() const { return m_sBody; }
    std::string TakeBody();

private:
    size_t FeedHeader(const uint8_t* pData, size_t uiLength);
    bool ParseHeaderBlock();
    void StartBody();
    size_t FeedChunked(const uint8_t* pData, size_t uiLength);

    bool m_bRequest;
    EState m_eState = EState::ReadingHeader;
    std::string m_sHeaderBytes;
    THttpHeaderStore m_headers;
    std::string m_sBody;
    uint64_t m_uiRemaining = 0;
    std::string m_sLine;
};

struct THttpRequest
{
    enum EMethod : int { Other = 0, Get = 1, Connect = 2, Post = 3, Options = 4, Head = 5, Propfind = 6 };
    EMethod eMethod = Other;
    std::string sMethod;
    int iVersion = 0; // 0 "1.0", 1 "1.1"
    std::string sHost;
    int iPort = 80;
    std::string sPath;
    std::string forward;
};

// A DNS name or IPv4 address: dot-separated labels of 1 to 63 letters,
// digits, '-' and '_', none starting or ending with '-', 253 bytes at most.
bool IsValidHostName(const std::string& sHost);

// False for a line that is not "METHOD target HTTP/1.0|1.1", or whose
// target names a host that IsValidHostName refuses.
bool ParseRequestLine(const std::string& sFirstLine, THttpRequest& request);

// The request's head in origin form with HTTP/1.1, its host header checked
// (or added) and the hop-by-hop headers removed; its body follows as it
// arrives. False when a host header names another authority than the
// request line.
bool RewriteRequest(const THttpMessageReader& reader, THttpRequest& request);

} // namespace Zav::InternetExplorerProxy
