/*
 * Carries one HTTP request from its start to its final callback, on the thread that calls Run. Run
 * blocks in Platform::WebStream, which hands the answer back through OnHead and OnBody and asks
 * KeepGoing whether to go on; a false return ends the transfer. What arrives is cut by kind into
 * lines, file writes or data pieces, and Finish settles the remainder once the stream has ended.
 * Callbacks go out through Deliver, which takes the gate and then the engine's lock, and refuses
 * once the request is released or abandoned.
 */
#include "client/kernel/web/WebRequest.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "platform/Thread.h"
#include "platform/WinError.h"

namespace Zeq {
namespace {

std::string Trim(std::string sText)
{
    const char* const pszSpace = " \t\r\n\v\f";
    const size_t uiFirst = sText.find_first_not_of(pszSpace);
    if (uiFirst == std::string::npos)
        return {};
    return sText.substr(uiFirst, sText.find_last_not_of(pszSpace) - uiFirst + 1);
}

} // namespace

CWebRequest::CWebRequest(std::shared_ptr<TWebRequestEngine> pEngine, uint32_t uiId, TSettings settings)
    : m_pEngine(std::move(pEngine))
    , m_uiId(uiId)
    , m_settings(std::move(settings))
{
}

// The gate is taken shared first, so Stop cannot clear pLock between the test and its use.
// m_bReleased is tested after the lock is taken because ReleaseRequest sets it under that lock: a
// release is either seen here or waits until call has returned.
bool CWebRequest::Deliver(const std::function<void()>& call)
{
    std::shared_lock gate(m_pEngine->gate);
    if (m_bAbandoned.load() || m_pEngine->pLock == nullptr)
        return false;
    Platform::CRecursiveMutexGuard guard(*m_pEngine->pLock);
    if (m_bReleased.load())
        return false;
    call();
    return true;
}

// Formats into a fixed buffer, so text past 2047 characters is cut off. This is a final call, so
// callers leave right after it and let no second one follow.
void CWebRequest::ReportFailure(const char* pszFormat, ...)
{
    char szText[2048];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
    const std::string sText = Trim(szText);
    Deliver([&] {
        if (m_pEngine->pTrace != nullptr)
            m_pEngine->pTrace->WriteTrace(("Web request failed: " + sText).c_str());
        m_settings.pFailure->OnRequestFailed(m_settings.pUser, m_uiId, sText);
    });
}

void CWebRequest::ReportStreamError(const Platform::TWebError& error)
{
    switch (error.uiCode) {
    case Platform::ERROR_WINHTTP_INVALID_URL:
        ReportFailure("Url could not be parsed");
        break;
    case Platform::ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case Platform::ERROR_WINHTTP_CANNOT_CONNECT:
        ReportFailure("Unable to get a Http Connection");
        break;
    default:
        // Passed as an argument, since a percent sign in the text would otherwise be read as a
        // format.
        ReportFailure("%s", error.sText.c_str());
        break;
    }
}

void CWebRequest::Run()
{
    Platform::CThread::SetCurrentThreadName("WebRequest");
    Platform::TWebStreamOptions options;
    options.sUserAgent = "WebRequestSession";
    options.sCaFile = m_settings.sCaFile;
    Platform::TWebError error;
    switch (Platform::WebStream(
        m_settings.sUrl, m_settings.bPost ? &m_settings.sPostData : nullptr, options, *this, error)) {
    case Platform::EWebStreamEnd::Complete:
    // A truncated answer is finished too: FinishFile and FinishData compare the bytes counted with
    // an announced length and report the shortfall.
    case Platform::EWebStreamEnd::Truncated:
        Finish();
        break;
    case Platform::EWebStreamEnd::Failed:
        ReportStreamError(error);
        break;
    case Platform::EWebStreamEnd::Stopped:
        // A failure, the final call or a release ended it.
        break;
    }
    // Reached on each way out of the switch. After a successful download the descriptor is -1 and
    // the path empty, so nothing is removed.
    DropTempFile();
}

bool CWebRequest::KeepGoing()
{
    return !m_bReleased.load() && !m_bAbandoned.load();
}

bool CWebRequest::OnHead(const Platform::THttpHead& head)
{
    // Stored before the checks, so GetStatusCode also tells a refused status while the request is
    // live.
    m_uiStatus.store(head.uiStatus);
    if (head.uiStatus < 200 || head.uiStatus > 299) {
        ReportFailure("Http result is not ok (result: %u)", head.uiStatus);
        return false;
    }
    const bool bData = m_settings.eKind == EWebRequestKind::Data || m_settings.eKind == EWebRequestKind::ChunkedData;
    // Text, size and file requests need an announced length; data requests do without one and then
    // report a length of 0.
    if (!head.bLengthKnown && !bData) {
        ReportFailure("Unable to get the length of the requested data (error: %u)",
            Platform::ERROR_HTTP_HEADER_NOT_FOUND);
        return false;
    }
    m_bLengthKnown = head.bLengthKnown;
    m_uiLength = head.bLengthKnown ? head.uiLength : 0;
    switch (m_settings.eKind) {
    case EWebRequestKind::Size:
        Deliver([&] { m_settings.pSize->OnSize(m_settings.pUser, m_uiId, m_uiLength); });
        // Stops the stream, so Finish is not reached for this kind.
        return false;
    case EWebRequestKind::File:
        return OpenTempFile();
    default:
        return true;
    }
}

bool CWebRequest::OnBody(std::string_view sBytes)
{
    switch (m_settings.eKind) {
    case EWebRequestKind::Text:
        // Feed fails when a limit is passed or when DeliverLine refuses. In the second case no
        // limit is set and nothing is reported, as the caller wants no more calls.
        if (m_lines.Feed(sBytes, [this](std::string_view sLine) { return DeliverLine(sLine); }))
            return true;
        if (m_lines.GetLimitPassed() == Platform::CLineSplitter::ELimit::Line)
            ReportFailure("The answer has a line longer than %zu bytes", Platform::kMaxTextLineBytes);
        else if (m_lines.GetLimitPassed() == Platform::CLineSplitter::ELimit::Body)
            ReportFailure("The answer is longer than %zu bytes", Platform::kMaxTextBodyBytes);
        return false;
    case EWebRequestKind::File:
        m_sBuffer.append(sBytes);
        // A body of 250000 bytes gives two writes of 102400 here and leaves 45200 for FinishFile.
        while (m_sBuffer.size() >= kReadSize) {
            if (!WriteFilePiece(kReadSize))
                return false;
        }
        return true;
    case EWebRequestKind::ChunkedData:
        m_sBuffer.append(sBytes);
        // uiPieceSize is above 0 here, since 0 selects the Data kind; with 0 this loop would not
        // end. The view points into m_sBuffer, so a piece is erased only after its delivery.
        while (m_sBuffer.size() >= m_settings.uiPieceSize) {
            if (!DeliverPiece(std::string_view(m_sBuffer).substr(0, m_settings.uiPieceSize)))
                return false;
            m_sBuffer.erase(0, m_settings.uiPieceSize);
        }
        return true;
    case EWebRequestKind::Data: {
        // Tested before appending, so the buffer stays within 64 MiB whatever length was
        // announced.
        if (m_sBuffer.size() + sBytes.size() > kMaxDataBytes) {
            ReportFailure("The answer is longer than %zu bytes", kMaxDataBytes);
            return false;
        }
        // Growing from 100000 to 105000 bytes moves the quotient from 0 to 1 and reports 105000.
        // Input that crosses several multiples at once reports once.
        const uint64_t uiBefore = m_sBuffer.size() / kReadSize;
        m_sBuffer.append(sBytes);
        m_uiTotal = m_sBuffer.size();
        // Progress once per read size, as the body grows.
        if (m_sBuffer.size() / kReadSize == uiBefore)
            return true;
        return Deliver([&] { m_settings.pData->OnProgress(m_settings.pUser, m_uiId, m_uiTotal, m_uiLength); });
    }
    case EWebRequestKind::Size:
        break;
    }
    return false;
}

bool CWebRequest::DeliverLine(std::string_view sLine)
{
    // Sleeps before Deliver takes the gate and the lock, so other threads are not held up and a
    // release during the pause still suppresses the line.
    if (const uint32_t uiDelayMs = m_uiLineDelayMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(uiDelayMs));
    return Deliver([&] { m_settings.pText->OnReplyLine(m_settings.pUser, m_uiId, std::string(sLine)); });
}

bool CWebRequest::DeliverPiece(std::string_view sPiece)
{
    m_uiTotal += sPiece.size();
    // One Deliver covers both calls, so another thread's release cannot fall between a block and
    // its progress.
    return Deliver([&] {
        m_settings.pData->OnDataBlock(m_settings.pUser, m_uiId, sPiece.data(), sPiece.size());
        m_settings.pData->OnProgress(m_settings.pUser, m_uiId, m_uiTotal, m_uiLength);
    });
}

// The download goes to a file beside the target, which takes its name only
// when it is complete: a failed or released download leaves no partial file.
bool CWebRequest::OpenTempFile()
{
    std::string sTemplate = m_settings.sLocalFile + ".XXXXXX";
    // mkostemp replaces the six X in place, hence the writable copy. m_sTempPath is set after
    // success, so DropTempFile has nothing to unlink when creation failed.
    m_fdTemp = mkostemp(sTemplate.data(), O_CLOEXEC);
    if (m_fdTemp < 0) {
        ReportFailure("File could not be created (OsError: %u)", static_cast<unsigned>(errno));
        return false;
    }
    m_sTempPath = sTemplate;
    return true;
}

bool CWebRequest::WriteFilePiece(size_t uiBytes)
{
    // write may take fewer bytes than offered or be interrupted by a signal, so the loop goes on
    // from uiDone. The buffer must hold at least uiBytes.
    for (size_t uiDone = 0; uiDone < uiBytes;) {
        const ssize_t iWritten = write(m_fdTemp, m_sBuffer.data() + uiDone, uiBytes - uiDone);
        if (iWritten < 0 && errno == EINTR)
            continue;
        if (iWritten <= 0) {
            ReportFailure("File could not be written (OsError: %u)", static_cast<unsigned>(errno));
            return false;
        }
        uiDone += static_cast<size_t>(iWritten);
    }
    m_uiTotal += uiBytes;
    m_sBuffer.erase(0, uiBytes);
    return Deliver([&] { m_settings.pFile->OnProgress(m_settings.pUser, m_uiId, m_uiTotal, m_uiLength); });
}

void CWebRequest::DropTempFile()
{
    if (m_fdTemp >= 0)
        close(m_fdTemp);
    m_fdTemp = -1;
    if (!m_sTempPath.empty())
        unlink(m_sTempPath.c_str());
    m_sTempPath.clear();
}

void CWebRequest::Finish()
{
    switch (m_settings.eKind) {
    case EWebRequestKind::Text:
        // Finish hands over a last line that has no line end. If that fails, the completion call
        // is left out.
        if (m_lines.Finish([this](std::string_view sLine) { return DeliverLine(sLine); }))
            Deliver([&] { m_settings.pText->OnRequestComplete(m_settings.pUser, m_uiId); });
        break;
    case EWebRequestKind::File:
        FinishFile();
        break;
    case EWebRequestKind::Data:
    case EWebRequestKind::ChunkedData:
        FinishData();
        break;
    case EWebRequestKind::Size:
        break;
    }
}

void CWebRequest::FinishFile()
{
    if (!m_sBuffer.empty() && !WriteFilePiece(m_sBuffer.size()))
        return;
    // The length is known, because OnHead refuses a file request without one. With 10 bytes
    // announced and 3 received, the 3 are written and their progress told before this fails.
    if (m_uiTotal != m_uiLength) {
        ReportFailure("Only %llu of %llu bytes where read", static_cast<unsigned long long>(m_uiTotal),
            static_cast<unsigned long long>(m_uiLength));
        return;
    }
    if (fsync(m_fdTemp) != 0 || close(m_fdTemp) != 0) {
        m_fdTemp = -1;
        ReportFailure("File could not be written (OsError: %u)", static_cast<unsigned>(errno));
        return;
    }
    m_fdTemp = -1;
    // Asked once more, so that a request released by now does not put the target in place.
    if (!KeepGoing())
        return;
    // Both names lie in the same directory, so the rename happens in one step and replaces an
    // existing target.
    if (rename(m_sTempPath.c_str(), m_settings.sLocalFile.c_str()) != 0) {
        ReportFailure("File could not be created (OsError: %u)", static_cast<unsigned>(errno));
        return;
    }
    m_sTempPath.clear();
    std::error_code error;
    // With the error_code argument a failure gives an empty path instead of an exception on this
    // thread.
    const std::string sFullPath = std::filesystem::absolute(m_settings.sLocalFile, error).string();
    Deliver([&] { m_settings.pFile->OnFileComplete(m_settings.pUser, m_uiId, sFullPath, m_uiTotal); });
}

void CWebRequest::FinishData()
{
    // The last, shorter piece goes out before the length check, since DeliverPiece adds it to
    // m_uiTotal.
    if (m_settings.eKind == EWebRequestKind::ChunkedData && !m_sBuffer.empty()) {
        if (!DeliverPiece(m_sBuffer))
            return;
        m_sBuffer.clear();
    }
    if (m_bLengthKnown && m_uiLength != m_uiTotal) {
        ReportFailure("Not all data could be read (%llu read of %llu)", static_cast<unsigned long long>(m_uiTotal),
            static_cast<unsigned long long>(m_uiLength));
        return;
    }
    // Picks the one final call. A whole body without an announced length that turns out empty
    // still ends with OnDataBlock, of 0 bytes.
    if (m_settings.eKind == EWebRequestKind::ChunkedData || (m_bLengthKnown && m_uiLength == 0)) {
        Deliver([&] { m_settings.pData->OnDataComplete(m_settings.pUser, m_uiId, m_uiTotal); });
        return;
    }
    Deliver([&] { m_settings.pData->OnDataBlock(m_settings.pUser, m_uiId, m_sBuffer.data(), m_sBuffer.size()); });
}

} // namespace Zeq
