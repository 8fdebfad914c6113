#pragma once
// The body of an HTTP answer read from bytes in any cut, framed as its head
// says: chunked, by Content-Length, or up to the connection's end; none
// after 1xx, 204 and 304. Outside input: a chunk-size line or the trailer
// beyond its cap, or a chunk size that is not hex, stops the reader.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/web/HttpHead.h"

namespace Zeq::Platform {

class CHttpBodyReader
{
public:
    using TBodySink = std::function<bool(std::string_view sBytes)>;
    enum class EFeed { NeedMore, Complete, Stopped, Malformed, TooLong };

    explicit CHttpBodyReader(const THttpHead& head);

    // Hands the body's bytes in sBytes to the sink; Stopped when it returned
    // false. Bytes after a Complete body are not read.
    EFeed Feed(std::string_view sBytes, const TBodySink& sink);
    // Only a body that runs to the connection's end is complete at it.
    bool EndsAtClose() const { return m_eState == EState::UntilClose; }

    // A chunk-size line with its extensions, and the whole trailer.
    static constexpr size_t kMaxChunkLineBytes = 4096;
    static constexpr size_t kMaxTrailerBytes = CHttpHeadReader::kMaxHeadBytes;

private:
    enum class EState { Length, UntilClose, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    EFeed ReadLine(std::string_view& sBytes, size_t uiCap, std::string_view& sLine);
    bool ReadChunkSize(std::string_view sLine);

    EState m_eState;
    uint64_t m_uiLeft = 0;
    std::string m_sLine;
    size_t m_uiTrailerBytes = 0;
};

} // namespace Zeq::Platform
