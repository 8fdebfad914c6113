#pragma once
// The head of an HTTP answer read from bytes in any cut: the status line's
// code, the Content-Length, whether the body is chunked and where a redirect
// leads, one head at a time (a redirect or an interim answer comes before the
// final one). Outside input: a malformed status line gives status 0, an
// over-long head stops the reader.
#include <cstdint>
#include <string>
#include <string_view>

namespace Zeq::Platform {

struct THttpHead
{
    uint32_t uiStatus = 0;
    // Known when the header is present with a non-empty value; the value is
    // its leading decimal digits (0 when none), held at UINT64_MAX.
    bool bLengthKnown = false;
    uint64_t uiLength = 0;
    // The last transfer coding is "chunked".
    bool bChunked = false;
    // A Transfer-Encoding header came: the length does not count then, and
    // a body whose last coding is not "chunked" runs to the connection's end.
    bool bTransferCoded = false;
    // The Location header's value, empty when none.
    std::string sLocation;
};

class CHttpHeadReader
{
public:
    enum class EFeed { NeedMore, HeadComplete, TooLong };

    // Reads from sBytes until a head is complete; uiUsed tells how many bytes
    // that took. After HeadComplete, GetHead holds it until the next Feed,
    // which starts a new head.
    EFeed Feed(std::string_view sBytes, size_t& uiUsed);
    const THttpHead& GetHead() const { return m_head; }

    static constexpr size_t kMaxHeadBytes = 64 * 1024;

private:
    void ReadLine(std::string_view sLine);

    THttpHead m_head;
    std::string m_sLine;
    size_t m_uiHeadBytes = 0;
    bool m_bStatusRead = false;
    bool m_bComplete = false;
};

} // namespace Zeq::Platform
