/*
 * Turns a format and sample bytes into a WAVE file and back. WriteWaveFile works out the RIFF
 * length before it opens anything, then writes header and data chunks through an atomic file
 * writer and commits last. ReadWaveFile loads the file and hands it to ReadWaveMemory, where
 * ParseWave finds the RIFF, fmt and data chunks in that order. Lengths found in an image are only
 * claims: FindChunk passes them on as they stand, and ParseWave compares them with the end of the
 * RIFF chunk before content is read.
 */
#include "voice/engine/base/WaveFile.h"

#include "platform/Files.h"
#include "voice/engine/base/RiffBytes.h"
#include "voice/engine/base/WavePath.h"

#include <algorithm>
#include <cstring>

namespace VoiceEngine {
namespace {

struct TChunk
{
    size_t uiContent = 0; // offset of the content
    // As the chunk header states it, without the pad byte.
    size_t uiLength = 0;
};

// The tag is a literal of four characters plus its terminating zero, which is not compared. At
// least four bytes must be readable at p.
bool IsTag(const uint8_t* p, const char (&szTag)[5])
{
    return std::memcmp(p, szTag, 4) == 0;
}

// The first chunk with the tag among those from uiBegin to uiEnd. Its content
// may reach past uiEnd; the caller checks.
bool FindChunk(const uint8_t* pImage, size_t uiBegin, size_t uiEnd, const char (&szTag)[5], TChunk& chunk)
{
    size_t uiAt = uiBegin;
    // uiEnd is compared with 8 first because the subtraction would wrap for a shorter range. The
    // loop runs only while a whole chunk header, tag and length, fits.
    while (uiEnd >= 8 && uiAt <= uiEnd - 8) {
        const size_t uiLength = ReadLe32(pImage + uiAt + 4);
        if (IsTag(pImage + uiAt, szTag)) {
            chunk = TChunk {uiAt + 8, uiLength};
            return true;
        }
        // Chunks start at even distances, so an odd length is followed by a pad byte: a chunk at
        // 12 with length 5 puts the next one at 12 + 8 + 5 + 1 = 26.
        const size_t uiNext = uiAt + 8 + uiLength + (uiLength % 2);
        if (uiNext > uiEnd)
            return false;
        uiAt = uiNext;
    }
    return false;
}

// The sub-format GUIDs of extensible PCM and float: {0000000X-0000-0010-8000-00AA00389B71}.
bool IsKnownSubFormat(const uint8_t* pGuid)
{
    static const uint8_t kTail[14]
        = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // Only the low 16 bits hold the code. The upper two bytes of that field are covered by the
    // comparison below, as the first two zeros of kTail.
    const uint32_t uiCode = ReadLe32(pGuid) & 0xFFFF;
    return (uiCode == kWaveFormatPcm || uiCode == kWaveFormatFloat) && std::memcmp(pGuid + 2, kTail, 14) == 0;
}

// pFmt must have uiFmtLength readable bytes. In an extensible format the sub-format GUID takes
// bytes 24 to 39, hence the 40. The block align has to match exactly, for example 2 channels of 16
// bits give 4; uiAvgBytesPerSec is not checked.
bool IsSupportedFormat(const TWaveFormat& format, const uint8_t* pFmt, size_t uiFmtLength)
{
    if (uiFmtLength < 16)
        return false;
    if (format.usFormatTag == kWaveFormatExtensible) {
        if (uiFmtLength < 40 || !IsKnownSubFormat(pFmt + 24))
            return false;
    } else if (format.usFormatTag != kWaveFormatPcm && format.usFormatTag != kWaveFormatFloat) {
        return false;
    }
    const uint16_t usBits = format.usBitsPerSample;
    if (usBits != 8 && usBits != 16 && usBits != 24 && usBits != 32)
        return false;
    return format.usChannels >= 1 && format.usChannels <= 8
        && format.usBlockAlign == format.usChannels * (usBits / 8) && format.uiSamplesPerSec >= 8000
        && format.uiSamplesPerSec <= 192000;
}

// The caller must have checked that the whole fmt content lies inside the image, since the copies
// below rely on it.
bool ReadFormat(const uint8_t* pImage, const TChunk& fmt, TWaveFormat& format)
{
    // usSize has 16 bits, and a longer length would be cut by the cast below.
    if (fmt.uiLength > 0xFFFF)
        return false;
    // Zeroed so that a short chunk leaves its missing fields at 0 instead of undefined;
    // IsSupportedFormat then refuses a length below 16.
    uint8_t record[kWaveFormatRecordSize] = {};
    std::memcpy(record, pImage + fmt.uiContent, std::min(fmt.uiLength, sizeof record));
    format.usFormatTag = ReadLe16(record);
    format.usChannels = ReadLe16(record + 2);
    format.uiSamplesPerSec = ReadLe32(record + 4);
    format.uiAvgBytesPerSec = ReadLe32(record + 8);
    format.usBlockAlign = ReadLe16(record + 12);
    format.usBitsPerSample = ReadLe16(record + 14);
    format.usSize = static_cast<uint16_t>(fmt.uiLength);
    if (fmt.uiLength > kWaveFormatRecordSize)
        format.vExtra.assign(pImage + fmt.uiContent + kWaveFormatRecordSize, pImage + fmt.uiContent + fmt.uiLength);
    return IsSupportedFormat(format, pImage + fmt.uiContent, fmt.uiLength);
}

bool ParseWave(const uint8_t* pImage, size_t uiSize, TWaveFormat& format, std::vector<uint8_t>& data)
{
    // The RIFF chunk of form WAVE among the top-level chunks.
    size_t uiAt = 0;
    TChunk riff;
    // A RIFF chunk of another form is stepped over, pad byte included, and the search goes on
    // behind it.
    for (;;) {
        if (!FindChunk(pImage, uiAt, uiSize, "RIFF", riff))
            return false;
        if (riff.uiLength >= 4 && riff.uiContent + 4 <= uiSize && IsTag(pImage + riff.uiContent, "WAVE"))
            break;
        uiAt = riff.uiContent + riff.uiLength + (riff.uiLength % 2);
        if (uiAt > uiSize)
            return false;
    }
    // A RIFF length beyond the image is tolerated by cutting it to the image size; the chunks
    // inside must then fit within this end.
    const size_t uiRiffEnd = std::min(uiSize, riff.uiContent + riff.uiLength);

    TChunk fmt;
    // The search starts behind the four bytes of "WAVE". FindChunk only reports a chunk whose
    // header fits, so uiContent is at most uiRiffEnd and the subtraction cannot wrap.
    if (!FindChunk(pImage, riff.uiContent + 4, uiRiffEnd, "fmt ", fmt) || fmt.uiLength > uiRiffEnd - fmt.uiContent
        || !ReadFormat(pImage, fmt, format))
        return false;

    // Looking for data only from here on means that a data chunk in front of fmt is not found.
    const size_t uiAfterFmt = fmt.uiContent + fmt.uiLength + (fmt.uiLength % 2);
    TChunk chunk;
    if (uiAfterFmt > uiRiffEnd || !FindChunk(pImage, uiAfterFmt, uiRiffEnd, "data", chunk) || chunk.uiLength == 0
        || chunk.uiLength > uiRiffEnd - chunk.uiContent || chunk.uiLength > kMaxWaveReadData)
        return false;
    data.assign(pImage + chunk.uiContent, pImage + chunk.uiContent + chunk.uiLength);
    return true;
}

} // namespace

bool WriteWaveFile(const std::string& sPath, const TWaveFormat& format, const void* pData, size_t uiLength,
    uint32_t uiChunkLimit)
{
    std::string sResolved;
    std::string sFmt;
    // A limit of 0 would divide by zero below.
    if (uiChunkLimit == 0 || !ResolveWavePath(sPath, sResolved) || !EncodeFmtChunk(format, sFmt))
        return false;
    // Every chunk of odd length is followed by a pad byte.
    const uint64_t uiFull = uiLength / uiChunkLimit;
    const uint64_t uiRest = uiLength % uiChunkLimit;
    const uint64_t uiChunks = uiFull + (uiRest > 0 ? 1 : 0);
    // For 7 bytes with a limit of 5 there is one full chunk and a rest of 2: two chunks and one
    // pad byte. With a 16-byte fmt chunk the RIFF length is then 4 + 8 + 16 + 2 * 8 + 7 + 1 = 52.
    const uint64_t uiPads = uiFull * (uiChunkLimit % 2) + uiRest % 2;
    const uint64_t uiRiffLength = 4 + 8 + sFmt.size() + (sFmt.size() % 2) + 8 * uiChunks + uiLength + uiPads;
    // The length field has 32 bits. Checking here, before the file is opened, keeps the existing
    // file out of it.
    if (uiRiffLength > 0xFFFFFFFFu)
        return false;

    std::string sHeader;
    AppendChunkHeader(sHeader, "RIFF", static_cast<uint32_t>(uiRiffLength));
    sHeader.append("WAVE");
    AppendChunkHeader(sHeader, "fmt ", static_cast<uint32_t>(sFmt.size()));
    sHeader += sFmt;
    if (sFmt.size() % 2)
        sHeader.push_back('\0');

    Zeq::Platform::CAtomicFileWriter file;
    std::string sError;
    if (!file.Open(sResolved, sError) || !file.Write(sHeader, sError))
        return false;
    const char* pBytes = static_cast<const char*>(pData);
    size_t uiLeft = uiLength;
    // Must split the data just as the sums above did, or the RIFF length already written would be
    // wrong. With uiLength 0 no data chunk is written.
    while (uiLeft > 0) {
        const size_t uiTake = std::min<size_t>(uiLeft, uiChunkLimit);
        std::string sChunkHeader;
        AppendChunkHeader(sChunkHeader, "data", static_cast<uint32_t>(uiTake));
        if (!file.Write(sChunkHeader, sError) || !file.Write(std::string_view(pBytes, uiTake), sError))
            return false;
        // The view is given its length of 1 because a view made from the literal alone would end
        // at the zero and be empty.
        if (uiTake % 2 && !file.Write(std::string_view("\0", 1), sError))
            return false;
        pBytes += uiTake;
        uiLeft -= uiTake;
    }
    return file.Commit(sError);
}

bool ReadWaveMemory(const void* pImage, size_t uiImageLength, TWaveFormat& format, std::vector<uint8_t>& data)
{
    format = TWaveFormat {};
    data.clear();
    if (pImage && ParseWave(static_cast<const uint8_t*>(pImage), uiImageLength, format, data))
        return true;
    // ParseWave may have filled the format before it failed on the data. Assigning a new vector
    // also gives back the storage, which clear() would keep.
    format = TWaveFormat {};
    data = std::vector<uint8_t> {};
    return false;
}

bool ReadWaveFile(const std::string& sPath, TWaveFormat& format, std::vector<uint8_t>& data)
{
    // Emptied here as well, since a path or read failure returns before ReadWaveMemory is reached.
    format = TWaveFormat {};
    data.clear();
    std::string sResolved;
    std::string sContent;
    std::string sError;
    // Room for headers and other chunks beside the largest data accepted.
    if (!ResolveWavePath(sPath, sResolved)
        || !Zeq::Platform::ReadWholeFile(sResolved, sContent, sError, kMaxWaveReadData + (size_t {1} << 20)))
        return false;
    return ReadWaveMemory(sContent.data(), sContent.size(), format, data);
}

} // namespace VoiceEngine
