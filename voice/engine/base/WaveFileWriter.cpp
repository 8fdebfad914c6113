/*
 * Streams samples into a WAVE file whose length is not known until the end. Open writes the header
 * with zero lengths and allocates the buffer; Write and WriteStereo both go through Append, which
 * checks the size limit and fills the buffer, and Flush empties it into the file. Close adds the
 * pad byte, flushes the rest and only then patches the two lengths. m_bOpen guards these steps,
 * and write errors end in Fail, which closes the file and clears it.
 */
#include "voice/engine/base/WaveFileWriter.h"

#include "voice/engine/base/RiffBytes.h"
#include "voice/engine/base/WavePath.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace VoiceEngine {
namespace {

// A frame of 320 bytes reaches the file system about once in 26 writes.
constexpr size_t kBufferSize = 8192;

// Overwrites four bytes, little-endian, at a fixed offset without moving the file position. A call
// interrupted by a signal is repeated; a short write counts as failure.
bool WriteAt(int iFd, uint64_t uiOffset, uint32_t uiValue)
{
    std::string sBytes;
    AppendLe32(sBytes, uiValue);
    ssize_t iWritten;
    do {
        iWritten = pwrite(iFd, sBytes.data(), sBytes.size(), static_cast<off_t>(uiOffset));
    } while (iWritten < 0 && errno == EINTR);
    return iWritten == static_cast<ssize_t>(sBytes.size());
}

} // namespace

CWaveFileWriter::CWaveFileWriter(uint64_t uiMaxRiffLength)
    : m_uiMaxRiffLength(uiMaxRiffLength)
{
}

// The result of Close is lost here, so an owner who needs to know whether the file is complete
// must call Close itself.
CWaveFileWriter::~CWaveFileWriter()
{
    if (m_bOpen)
        Close();
}

bool CWaveFileWriter::Open(const std::string& sPath, const TWaveFormat& format)
{
    std::string sResolved;
    if (!ResolveWavePath(sPath, sResolved)) {
        m_sErrorText = GetOpenFailureText(ENOENT);
        return false;
    }
    std::string sError;
    m_file = Zeq::Platform::OpenFile(sResolved, Zeq::Platform::EOpenMode::CreateOrTruncate, sError);
    if (!m_file.IsOpen()) {
        // The text can be null, and a std::string must not be assigned a null pointer.
        if (const char* pszText = GetOpenFailureText(errno))
            m_sErrorText = pszText;
        return false;
    }

    std::string sFmt;
    if (!EncodeFmtChunk(format, sFmt)) {
        m_file.Close();
        m_sErrorText = "Error in var size";
        return false;
    }
    std::string sHeader;
    // A placeholder, like the 0 in the data header below; Close fills in both.
    AppendChunkHeader(sHeader, "RIFF", 0);
    sHeader.append("WAVE");
    AppendChunkHeader(sHeader, "fmt ", static_cast<uint32_t>(sFmt.size()));
    sHeader += sFmt;
    if (sFmt.size() % 2)
        sHeader.push_back('\0');
    AppendChunkHeader(sHeader, "fact", 4);
    AppendLe32(sHeader, 0xFFFFFFFFu);
    // With a 16-byte fmt chunk this is 12 + 24 + 12 = 48, so the data length lies at offset 52 and
    // the samples begin at 56.
    m_uiDataHeader = sHeader.size();
    AppendChunkHeader(sHeader, "data", 0);
    if (!Zeq::Platform::WriteAll(m_file.Get(), sHeader, sError)) {
        m_file.Close();
        m_sErrorText = "Can not write the file header [" + sError + "]";
        return false;
    }
    // Allocated once here so that Append only copies into it.
    m_buffer.assign(kBufferSize, 0);
    m_uiBuffered = 0;
    m_uiDataLength = 0;
    m_bOpen = true;
    return true;
}

bool CWaveFileWriter::Write(const void* pBytes, size_t uiCount)
{
    return Append(static_cast<const uint8_t*>(pBytes), uiCount);
}

// Collects up to 64 frames of four bytes on the stack and passes them to Append together: 160
// samples per channel go out as 64, 64 and 32. An odd last byte of uiBytesPerChannel is ignored.
// With no samples the answer is simply whether the writer is open.
bool CWaveFileWriter::WriteStereo(const int16_t* pLeft, const int16_t* pRight, size_t uiBytesPerChannel)
{
    uint8_t frames[256];
    const size_t uiSamples = uiBytesPerChannel / 2;
    size_t uiFill = 0;
    for (size_t i = 0; i < uiSamples; ++i) {
        std::memcpy(frames + uiFill, pLeft + i, 2);
        std::memcpy(frames + uiFill + 2, pRight + i, 2);
        uiFill += 4;
        if (uiFill == sizeof frames || i + 1 == uiSamples) {
            if (!Append(frames, uiFill))
                return false;
            uiFill = 0;
        }
    }
    return m_bOpen;
}

bool CWaveFileWriter::Append(const uint8_t* pBytes, size_t uiCount)
{
    if (!m_bOpen)
        return false;
    const uint64_t uiLength = m_uiDataLength + uiCount;
    // The RIFF length counts everything after its own header, pad byte included.
    const uint64_t uiRiffLength = m_uiDataHeader + uiLength + (uiLength % 2);
    // The block is refused as a whole, and Close completes the file with what came before. The
    // text is set after Close because a failing Close sets its own.
    if (uiRiffLength > m_uiMaxRiffLength) {
        Close();
        m_sErrorText = "The file has reached the largest size of a WAVE file";
        return false;
    }
    while (uiCount > 0) {
        // A full buffer is flushed only when more bytes arrive, so it may still be full when Close
        // is called.
        if (m_uiBuffered == m_buffer.size() && !Flush())
            return false;
        const size_t uiTake = std::min(uiCount, m_buffer.size() - m_uiBuffered);
        std::memcpy(m_buffer.data() + m_uiBuffered, pBytes, uiTake);
        m_uiBuffered += uiTake;
        pBytes += uiTake;
        uiCount -= uiTake;
        m_uiDataLength += uiTake;
    }
    return true;
}

bool CWaveFileWriter::Flush()
{
    std::string sError;
    if (!Zeq::Platform::WriteAll(m_file.Get(),
            std::string_view(reinterpret_cast<const char*>(m_buffer.data()), m_uiBuffered), sError))
        return Fail("Can not write the file [" + sError + "]");
    m_uiBuffered = 0;
    return true;
}

// Answers false so that callers can return it directly. Clearing m_bOpen also keeps the destructor
// from trying to finish a file that has failed.
bool CWaveFileWriter::Fail(const std::string& sText)
{
    m_sErrorText = sText;
    m_file.Close();
    m_bOpen = false;
    return false;
}

bool CWaveFileWriter::FailErrno(const char* pszWhat)
{
    return Fail(std::string(pszWhat) + " [" + std::strerror(errno) + "]");
}

// Closing a closed writer does nothing and answers true.
bool CWaveFileWriter::Close()
{
    if (!m_bOpen)
        return true;
    if (m_uiDataLength % 2) {
        const uint8_t ucPad = 0;
        // The pad byte is not part of the data length.
        if (m_uiBuffered == m_buffer.size() && !Flush())
            return false;
        // There is room for this byte: a full buffer was flushed just above.
        m_buffer[m_uiBuffered++] = ucPad;
    }
    if (!Flush())
        return false;
    // The 8 bytes of the data header, which m_uiDataHeader leaves out, cancel the 8 of the RIFF
    // header, which the length must not count. Three data bytes give 48 + 3 + 1 = 52.
    const uint64_t uiRiffLength = m_uiDataHeader + m_uiDataLength + (m_uiDataLength % 2);
    if (!WriteAt(m_file.Get(), m_uiDataHeader + 4, static_cast<uint32_t>(m_uiDataLength))
        || !WriteAt(m_file.Get(), 4, static_cast<uint32_t>(uiRiffLength)))
        return FailErrno("Can not write the chunk lengths");
    m_file.Close();
    m_bOpen = false;
    return true;
}

} // namespace VoiceEngine
