/*
 * Turns a printf-style call into one stored line for the log and trace writers. Init sets the file
 * name and opens the gate that Write checks; Write then takes a storage buffer, builds the texts
 * around the line, formats into the buffer, shows the result to the observer and passes everything
 * to the storage. The date text is cached per thread, while the observer is shared by all writers.
 */
#include "framework/core/LogTraceBase.h"

#include "framework/core/OpenOrActivateFile.h"
#include "framework/core/Storage.h"
#include "framework/core/Trace.h"
#include "platform/LocalTime.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace Zeq::Ng::LogTrace {
namespace {

// The backslashes keep pairs of question marks from being read as trigraphs. MakeLineTexts
// recognises this text by its leading question mark.
constexpr char kUnknownTime[] = "?\?\?\?-?\?-?\? ?\?:?\?:?\?";

} // namespace

std::string MakeConversionErrorText(const char* pszFormat)
{
    return std::string("- ### UNICODE FORMAT ERROR. CHECK IF ALL %%s ARE OF TYPE TCHAR ### -") + pszFormat;
}

void FormatIntoBuffer(std::vector<char>& buffer, size_t uiStep, const char* pszFormat, va_list args)
{
    if (buffer.empty()) {
        buffer.resize(uiStep);
    }
    for (;;) {
        va_list argsCopy;
        va_copy(argsCopy, args);
        // Each round formats from a fresh copy, since vsnprintf leaves the list it used
        // indeterminate and a second round may follow.
        const int iLength = std::vsnprintf(buffer.data(), buffer.size(), pszFormat, argsCopy);
        va_end(argsCopy);
        if (iLength < 0) {
            // Such a line never formats: retrying with more room would not end.
            const std::string sError = MakeConversionErrorText(pszFormat);
            buffer.assign(sError.begin(), sError.end());
            buffer.push_back('\0');
            return;
        }
        // The returned length leaves out the terminating zero, so a length equal to the buffer
        // size was cut off and needs another round.
        if (static_cast<size_t>(iLength) < buffer.size()) {
            return;
        }
        // Rounds up to whole steps: with a step of 1024, a length of 1024 needs 1025 bytes and
        // gets 2048.
        const size_t uiNeeded = static_cast<size_t>(iLength) + 1;
        buffer.resize((uiNeeded + uiStep - 1) / uiStep * uiStep);
    }
}

CLogTraceBase::CLogTraceBase(Storage::IStorageInterface::EStorageType eStorageTypeIn)
    : eStorageType(eStorageTypeIn)
    , pStorage(&Storage::CStorage::GetInstance())
    , indent(CTraceIndent::GetInstance())
{
}

void CLogTraceBase::SetEnabled(bool bOn, bool bAlsoStorage)
{
    bEnabled.store(bOn, std::memory_order_relaxed);
    if (bAlsoStorage) {
        pStorage->SetEnabled(eStorageType, true);
    }
}

void CLogTraceBase::Init(const std::string& sApplicationName, int32_t iInstance)
{
    sFileName = sApplicationName + "[" + std::to_string(iInstance) + "]"
        + Storage::GetStorageTypeExtension(eStorageType);
    // Stored after the name with release order; a thread whose acquire load in Write sees true
    // also sees the finished name.
    bReady.store(true, std::memory_order_release);
}

void CLogTraceBase::Exit()
{
    bReady.store(false, std::memory_order_release);
}

bool CLogTraceBase::ShowFile() const
{
    return OpenOrActivateFile(GetFilePath());
}

std::string CLogTraceBase::GetFilePath() const
{
    std::string sPath = pStorage->GetDirectory(eStorageType);
    if (!sPath.empty() && sPath.back() != '/') {
        sPath += '/';
    }
    return sPath + sFileName;
}

namespace {

// "YYYY-mm-dd HH:MM:SS" of the current second, or the unknown-time text;
// computed once per second and thread, since the local-time conversion costs
// more than the rest of a line.
const char* CurrentDateAndTime()
{
    struct TCache
    {
        time_t tSecond = -1;
        char szText[48] = {};
    };
    // One cache per thread needs no lock, but the returned pointer refers to text that the same
    // thread's call in a later second overwrites.
    thread_local TCache cache;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != cache.tSecond) {
        const Platform::TLocalTime local = Platform::GetLocalTimeAt(static_cast<int64_t>(now.tv_sec) * 1000);
        // A year of 0 is taken to mean that the local time could not be determined.
        if (local.uiYear != 0) {
            std::snprintf(cache.szText, sizeof cache.szText, "%04d-%02d-%02d %02d:%02d:%02d", local.uiYear,
                local.uiMonth, local.uiDay, local.uiHour, local.uiMinute, local.uiSecond);
        } else {
            std::snprintf(cache.szText, sizeof cache.szText, "%s", kUnknownTime);
        }
        cache.tSecond = now.tv_sec;
    }
    return cache.szText;
}

} // namespace

void CLogTraceBase::MakeLineTexts(std::string& sStartOfLine, std::string& sEndOfLine) const
{
    const char* pszTime = CurrentDateAndTime();
    if (eStorageType == Storage::IStorageInterface::eTrace) {
        std::string sIndentEnd;
        // Fetches the indentation first; the time and thread id are then inserted in front of it.
        indent.GetLineTexts(sStartOfLine, sIndentEnd);
        char szStart[64];
        if (pszTime[0] != '?') {
            // The precision pads the thread id with zeros to six digits, so 1234 appears as
            // [001234]; longer ids are not cut.
            std::snprintf(szStart, sizeof szStart, "%s [%.6u] ", pszTime, Platform::GetCurrentThreadId());
        } else {
            std::snprintf(szStart, sizeof szStart, "%s ", pszTime);
        }
        sStartOfLine.insert(0, szStart);
        sEndOfLine = std::move(sIndentEnd);
        return;
    }
    sStartOfLine = pszTime;
    sStartOfLine += ' ';
    sEndOfLine.clear();
}

std::atomic<CLogTraceBase::TLineObserver>& CLogTraceBase::LineObserver()
{
    static std::atomic<TLineObserver> observer {nullptr};
    return observer;
}

void CLogTraceBase::SetLineObserver(TLineObserver observer)
{
    LineObserver().store(observer, std::memory_order_release);
}

void CLogTraceBase::Write(const char* pszFormat, va_list args)
{
    if (!bReady.load(std::memory_order_acquire) || pStorage == nullptr || pszFormat == nullptr) {
        return;
    }
    Storage::TStorageBuffer* pBuffer = pStorage->GetBuffer(Storage::TStorageBuffer::kInlineSize);
    const size_t uiFormatLength = std::strlen(pszFormat);
    // Doubles the buffer until it is at least as large as the raw format, which often spares a
    // second formatting round. It is only an estimate, as arguments can make the line longer; the
    // loop below settles the real size.
    while (pBuffer->GetSize() < uiFormatLength) {
        pBuffer->Resize(pBuffer->GetSize() * 2);
    }
    std::string sStartOfLine;
    std::string sEndOfLine;
    MakeLineTexts(sStartOfLine, sEndOfLine);

    for (;;) {
        va_list argsCopy;
        va_copy(argsCopy, args);
        const int iLength = std::vsnprintf(pBuffer->GetData(), pBuffer->GetSize(), pszFormat, argsCopy);
        va_end(argsCopy);
        if (iLength < 0) {
            // A string argument could not be converted; retrying with a
            // larger buffer would never succeed.
            const std::string sError = MakeConversionErrorText(pszFormat);
            // An equal size is also too small, because the copy includes the terminating zero.
            if (pBuffer->GetSize() <= sError.size()) {
                pBuffer->Resize(static_cast<uint32_t>(sError.size()) + 1);
            }
            std::memcpy(pBuffer->GetData(), sError.c_str(), sError.size() + 1);
            break;
        }
        if (static_cast<uint32_t>(iLength) < pBuffer->GetSize()) {
            break;
        }
        pBuffer->Resize(static_cast<uint32_t>(iLength) + 1);
    }
    // Loaded once into a local, so an observer removed by another thread between the test and the
    // call cannot turn into a null call. It may therefore still run once after its removal.
    if (const TLineObserver observer = LineObserver().load(std::memory_order_acquire)) {
        observer(eStorageType, pBuffer->GetData());
    }
    // Measured from the buffer because the conversion-error path leaves no usable length. The
    // count includes the terminating zero: "hello" gives 6.
    const uint32_t uiLength = static_cast<uint32_t>(std::strlen(pBuffer->GetData())) + 1;
    pStorage->Write(eStorageType, sFileName, Storage::IStorageInterface::eText, sStartOfLine, pBuffer,
        uiLength, sEndOfLine);
}

} // namespace Zeq::Ng::LogTrace
