/*
 * Cuts an HTTP body out of byte pieces of any size with a state machine and passes its data to a
 * sink. The constructor picks the first state from the head; Feed then either hands on raw data
 * counted by m_uiLeft or gathers a line through ReadLine. A chunked body cycles through ChunkSize,
 * ChunkData and ChunkEnd until a zero size leads to Trailer and Done. Unfinished lines and counts
 * stay in the members for the next Feed.
 */
#include "platform/web/HttpBody.h"

#include <algorithm>
#include <charconv>

namespace Zeq::Platform {

CHttpBodyReader::CHttpBodyReader(const THttpHead& head)
{
    // Tested before any framing header, so a 304 that carries a Content-Length still has no body.
    const bool bNoBody
        = (head.uiStatus >= 100 && head.uiStatus <= 199) || head.uiStatus == 204 || head.uiStatus == 304;
    if (bNoBody) {
        m_eState = EState::Done;
    } else if (head.bChunked) {
        m_eState = EState::ChunkSize;
    } else if (head.bLengthKnown && !head.bTransferCoded) {
        // A zero length must start as Done: in Length the reader would wait for a byte that does
        // not belong to the body.
        m_eState = head.uiLength == 0 ? EState::Done : EState::Length;
        m_uiLeft = head.uiLength;
    } else {
        m_eState = EState::UntilClose;
    }
}

// Takes one line into sLine (without CR LF or LF); NeedMore while it has no
// end yet, TooLong when it grows past uiCap.
CHttpBodyReader::EFeed CHttpBodyReader::ReadLine(
    std::string_view& sBytes, size_t uiCap, std::string_view& sLine)
{
    const size_t uiEnd = sBytes.find('\n');
    const size_t uiTake = uiEnd == std::string_view::npos ? sBytes.size() : uiEnd + 1;
    // Counts the line end and what earlier pieces left, before appending, so m_sLine never grows
    // past the cap.
    if (m_sLine.size() + uiTake > uiCap)
        return EFeed::TooLong;
    m_sLine.append(sBytes.substr(0, uiTake));
    sBytes.remove_prefix(uiTake);
    if (uiEnd == std::string_view::npos)
        return EFeed::NeedMore;
    // The result points into m_sLine and holds only until that is cleared.
    sLine = m_sLine;
    sLine.remove_suffix(1);
    if (!sLine.empty() && sLine.back() == '\r')
        sLine.remove_suffix(1);
    return EFeed::Complete;
}

// Hex digits, then nothing or extensions after ";" (or blanks before them).
bool CHttpBodyReader::ReadChunkSize(std::string_view sLine)
{
    const char* const pEnd = sLine.data() + sLine.size();
    // For "7;name=value" this stores 7 and stops at ";". It takes no sign and no "0x": "0x10"
    // stops at "x" and is refused below.
    const auto [pStop, eError] = std::from_chars(sLine.data(), pEnd, m_uiLeft, 16);
    if (pStop == sLine.data() || eError != std::errc())
        return false; // no size, or one beyond 64 bits
    const std::string_view sRest(pStop, static_cast<size_t>(pEnd - pStop));
    const size_t uiNext = sRest.find_first_not_of(" \t");
    return uiNext == std::string_view::npos || sRest[uiNext] == ';';
}

CHttpBodyReader::EFeed CHttpBodyReader::Feed(std::string_view sBytes, const TBodySink& sink)
{
    while (m_eState != EState::Done) {
        std::string_view sLine;
        switch (m_eState) {
        case EState::UntilClose:
            if (!sBytes.empty() && !sink(sBytes))
                return EFeed::Stopped;
            return EFeed::NeedMore;
        case EState::Length:
        case EState::ChunkData: {
            if (sBytes.empty())
                return EFeed::NeedMore;
            // The minimum is taken in 64 bits, so a huge chunk size is not cut short where size_t
            // is smaller.
            const size_t uiTake = static_cast<size_t>(std::min<uint64_t>(m_uiLeft, sBytes.size()));
            if (!sink(sBytes.substr(0, uiTake)))
                return EFeed::Stopped;
            sBytes.remove_prefix(uiTake);
            m_uiLeft -= uiTake;
            if (m_uiLeft == 0)
                m_eState = m_eState == EState::Length ? EState::Done : EState::ChunkEnd;
            break;
        }
        case EState::ChunkSize:
        case EState::ChunkEnd:
        case EState::Trailer: {
            // The trailer's cap covers all its lines together. ReadLine refuses more than the
            // remainder, so the subtraction cannot wrap.
            const size_t uiCap
                = m_eState == EState::Trailer ? kMaxTrailerBytes - m_uiTrailerBytes : kMaxChunkLineBytes;
            const EFeed eLine = ReadLine(sBytes, uiCap, sLine);
            if (eLine != EFeed::Complete)
                return eLine;
            if (m_eState == EState::ChunkSize) {
                if (!ReadChunkSize(sLine))
                    return EFeed::Malformed;
                m_eState = m_uiLeft == 0 ? EState::Trailer : EState::ChunkData;
            } else if (m_eState == EState::ChunkEnd) {
                if (!sLine.empty())
                    return EFeed::Malformed;
                m_eState = EState::ChunkSize;
            } else {
                // m_sLine still has its line end here, so those bytes count too.
                m_uiTrailerBytes += m_sLine.size();
                if (sLine.empty())
                    m_eState = EState::Done;
            }
            m_sLine.clear();
            break;
        }
        case EState::Done:
            break;
        }
    }
    return EFeed::Complete;
}

} // namespace Zeq::Platform
