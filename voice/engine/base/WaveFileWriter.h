#pragma once
// The streaming WAVE writer of call recordings and debug recordings: opened
// once, fed frame by frame, closed at the end, when it writes the real
// lengths into the RIFF and data headers. Bytes are gathered in a buffer and
// reach the file only when it is full, so the real-time threads that record
// make no file system call per frame.
//
// A writer is used by one thread at a time: the owner opens and closes it,
// the capture or playout thread writes. A failing Write, WriteStereo or
// Close closes the file and leaves the writer closed.
#include "platform/Files.h"
#include "voice/engine/base/WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VoiceEngine {

class CWaveFileWriter
{
public:
    static constexpr uint64_t kMaxRiffLength = 0xFFFFFFFFu;

    // uiMaxRiffLength lets tests reach the limit with small files.
    explicit CWaveFileWriter(uint64_t uiMaxRiffLength = kMaxRiffLength);
    ~CWaveFileWriter();
    CWaveFileWriter(const CWaveFileWriter&) = delete;
    CWaveFileWriter& operator=(const CWaveFileWriter&) = delete;

    static uint32_t MakeWaveFormat(bool bStereo, uint32_t uiSamplesPerSec, uint16_t usBitsPerSample,
        TWaveFormat& format)
    {
        return VoiceEngine::MakeWaveFormat(bStereo, uiSamplesPerSec, usBitsPerSample, format);
    }

    // Creates or truncates the file; a bare file name lies in the state folder.
    bool Open(const std::string& sPath, const TWaveFormat& format);
    bool Write(const void* pBytes, size_t uiCount);
    // Interleaves 16-bit samples, left first: 2 x (uiBytesPerChannel / 2) samples.
    bool WriteStereo(const int16_t* pLeft, const int16_t* pRight, size_t uiBytesPerChannel);
    bool Close();
    bool IsOpen() const { return m_bOpen; }
    std::string GetErrorText() const { return m_sErrorText; }

private:
    bool Append(const uint8_t* pBytes, size_t uiCount);
    bool Flush();
    bool Fail(const std::string& sText);
    bool FailErrno(const char* pszWhat);

    bool m_bOpen = false;
    std::string m_sErrorText;
    Zeq::Platform::CFileDescriptor m_file;
    std::vector<uint8_t> m_buffer;
    size_t m_uiBuffered = 0;
    uint64_t m_uiDataHeader = 0; // file offset of the data chunk's header
    uint64_t m_uiDataLength = 0;
    uint64_t m_uiMaxRiffLength;
};

} // namespace VoiceEngine
