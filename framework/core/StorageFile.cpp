/*
 * Queues the lines for one file and appends them to disk in batches. Queue puts a line into a
 * deque, ClaimWriter decides whether a loop has to be started for it, and WriteUntilStopped takes
 * the lines out again through TakeLines. The loop formats a batch into a pending string, hands
 * that to the system, closes the file and renames it when it has outgrown its limit. The mutex
 * guards the deque and the stop and writing flags; the descriptor and the rotation counter have no
 * lock, so only one loop may run at a time.
 */
#include "framework/core/StorageFile.h"

#include "BuildInfo.h"

#include "framework/core/Storage.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/LocalTime.h"
#include "platform/Thread.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <sys/stat.h>

namespace Zeq::Ng::Storage {
namespace {

constexpr char kFlowControlMarker[] = "#### FLOWCONTROL LIMIT ####\n";
// Output is handed to the system in pieces of this size within a batch.
constexpr size_t kFlushSize = 64 * 1024;

bool EndsWithNoCase(const std::string& s, std::string_view sEnd)
{
    return s.size() >= sEnd.size()
        && strncasecmp(s.c_str() + s.size() - sEnd.size(), sEnd.data(), sEnd.size()) == 0;
}

void AppendOneLine(std::string& sOut, std::string_view sStart, std::string_view sText, std::string_view sEnd)
{
    sOut.append(sStart);
    sOut.append(sText);
    if (!sEnd.empty()) {
        // The text fills a field that ends at column 100 when the start text
        // leaves room for it.
        if (sStart.size() < 100 && sText.size() < 100 - sStart.size()) {
            sOut.append(100 - sStart.size() - sText.size(), ' ');
        }
        sOut.push_back(' ');
        sOut.append(sEnd);
    }
    sOut.push_back('\n');
}

} // namespace

void FreeStorageLine(TStorageLine* pLine)
{
    CStorage::GetInstance().ReleaseLines(&pLine, 1);
}

void AppendStorageLine(
    std::string& sOut, std::string_view sStart, std::string_view sText, std::string_view sEnd)
{
    const size_t uiFirstFeed = sText.find('\n');
    if (uiFirstFeed == std::string_view::npos || uiFirstFeed + 1 == sText.size()) {
        AppendOneLine(sOut, sStart, sText, sEnd);
        return;
    }
    // The last feed closes the last piece and does not open an empty one: "a\nb\n" gives two
    // lines, "a" and "b".
    if (sText.back() == '\n') {
        sText.remove_suffix(1);
    }
    size_t uiPos = 0;
    for (;;) {
        const size_t uiFeed = sText.find('\n', uiPos);
        // For the last piece uiFeed is npos; the count is then larger than what remains, and
        // substr cuts it to the end of the text.
        AppendOneLine(sOut, sStart, sText.substr(uiPos, uiFeed - uiPos), sEnd);
        if (uiFeed == std::string_view::npos) {
            break;
        }
        uiPos = uiFeed + 1;
    }
}

TRotationName GetRotationName(const std::string& sPath)
{
    if (EndsWithNoCase(sPath, ".act")) {
        // Both double extensions are 8 characters long, so "/d/a.trc.act" gives the base "/d/a"
        // and the extension ".trc".
        if (EndsWithNoCase(sPath, ".trc.act")) {
            return {sPath.substr(0, sPath.size() - 8), ".trc"};
        }
        if (EndsWithNoCase(sPath, ".log.act")) {
            return {sPath.substr(0, sPath.size() - 8), ".log"};
        }
        return {sPath, ""};
    }
    const size_t uiSlash = sPath.rfind('/');
    const size_t uiDot = sPath.rfind('.');
    // A dot counts only inside the file name and not as its first character. "/d.x/file" and
    // "/d/.name" therefore have no extension, while "/d/a.b.log" splits into "/d/a.b" and ".log".
    if (uiDot == std::string::npos || (uiSlash != std::string::npos && uiDot < uiSlash)
        || uiDot == (uiSlash == std::string::npos ? 0 : uiSlash + 1)) {
        return {sPath, ""};
    }
    return {sPath.substr(0, uiDot), sPath.substr(uiDot)};
}

CStorageFile::CStorageFile(std::string sDirectoryIn, std::string sFileNameIn)
    : sDirectory(std::move(sDirectoryIn))
    , sFileName(std::move(sFileNameIn))
{
}

CStorageFile::~CStorageFile()
{
    // Lines can be left here when no loop ever ran for them; their buffers still have to go back
    // to the storage.
    if (!lines.empty()) {
        const std::vector<TStorageLine*> left(lines.begin(), lines.end());
        CStorage::GetInstance().ReleaseLines(left.data(), left.size());
    }
    if (iFd >= 0) {
        Platform::CFileDescriptor(iFd).Close();
    }
}

std::string CStorageFile::GetPath() const
{
    if (sDirectory.empty() || sDirectory.back() == '/') {
        return sDirectory + sFileName;
    }
    return sDirectory + "/" + sFileName;
}

bool CStorageFile::Queue(TStorageLine* pLine)
{
    std::unique_lock lock(mutex);
    const size_t uiWaiting = lines.size();
    bool bWhole = true;
    // The gap between the two limits keeps the state from flipping with each line. With 2000 lines
    // waiting, the next one becomes the marker and makes 2001; later lines are dropped until the
    // loop takes a batch of 1000, and with 1001 waiting the next line is queued again.
    if (bFlowControl) {
        if (uiWaiting >= kFlowControlResume) {
            lock.unlock();
            FreeStorageLine(pLine);
            return false;
        }
        bFlowControl = false;
    } else if (uiWaiting >= kFlowControlLimit) {
        bFlowControl = true;
        bWhole = false;
        if (pLine->uiLength > 0 && pLine->pBuffer != nullptr) {
            // The marker overwrites the text in place, so it is cut to the room the text had. With
            // uiLength 11, 10 marker bytes and the zero are stored, and uiLength stays 11.
            const uint32_t uiRoom = std::min(pLine->uiLength, pLine->pBuffer->GetSize());
            const uint32_t uiCopy = std::min<uint32_t>(uiRoom - 1, sizeof kFlowControlMarker - 1);
            std::memcpy(pLine->pBuffer->GetData(), kFlowControlMarker, uiCopy);
            pLine->pBuffer->GetData()[uiCopy] = '\0';
            pLine->uiLength = uiCopy + 1;
        }
    }
    if (bStopping) {
        lock.unlock();
        FreeStorageLine(pLine);
        return bWhole;
    }
    // The thread waits for a whole batch: no wake-up per line.
    lines.push_back(pLine);
    // Only the line that completes the batch notifies. If more lines than that pile up while the
    // loop is busy writing, no signal is needed, because TakeLines tests the size before it
    // sleeps.
    const bool bBatchFull = lines.size() == kBatchLines;
    lock.unlock();
    if (bBatchFull) {
        wake.notify_one();
    }
    return bWhole;
}

size_t CStorageFile::TakeLines(
    std::vector<TStorageLine*>& taken, size_t uiMax, std::chrono::milliseconds waitTime)
{
    std::unique_lock lock(mutex);
    if (waitTime.count() > 0) {
        wake.wait_for(lock, waitTime, [this] { return lines.size() >= kBatchLines || bStopping; });
    }
    // Fewer lines than a batch are taken after a timeout or a stop. The caller owns the taken
    // lines and must release them.
    const size_t uiCount = std::min(uiMax, lines.size());
    taken.insert(taken.end(), lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(uiCount));
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(uiCount));
    return uiCount;
}

bool CStorageFile::ClaimWriter()
{
    std::lock_guard lock(mutex);
    // Testing and setting the flag under one lock lets just one caller win, so a file never gets
    // two loops.
    if (bWriting || bStopping || lines.empty()) {
        return false;
    }
    bWriting = true;
    return true;
}

void CStorageFile::ReleaseWriter()
{
    std::lock_guard lock(mutex);
    bWriting = false;
}

void CStorageFile::RequestStop()
{
    {
        // The flag is set under the mutex so that the change cannot fall between the loop's test
        // of it and its sleep, where the notification would be missed.
        std::lock_guard lock(mutex);
        bStopping = true;
    }
    wake.notify_all();
}

bool CStorageFile::OpenFile(const std::string& sPath)
{
    // Nothing is written relative to the current folder.
    if (sDirectory.empty() || sDirectory.front() != '/') {
        return false;
    }
    std::string sError;
    Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::CreateOrAppend, sError);
    // The folder may have been removed since the loop created it, so a missing path is created
    // once more and the open tried a second time.
    if (!file.IsOpen() && errno == ENOENT && Platform::CreateFolders(sDirectory, sError)) {
        file = Platform::OpenFile(sPath, Platform::EOpenMode::CreateOrAppend, sError);
    }
    // Lines for a file that cannot be opened are lost: say so, once.
    if (!file.IsOpen() && !bOpenFailureReported) {
        bOpenFailureReported = true;
        std::fprintf(stderr, "%s: log file lost: %s\n", ZD_PRODUCT_NAME, sError.c_str());
    }
    iFd = file.Release();
    return iFd >= 0;
}

void CStorageFile::Flush(std::string& sPending)
{
    if (!sPending.empty() && iFd >= 0) {
        std::string sError;
        Platform::WriteAll(iFd, sPending, sError); // a failed write loses these lines
    }
    sPending.clear();
}

void CStorageFile::Rotate(const std::string& sPath, const TRotationName& name, uint32_t uiMaxSize)
{
    struct stat info
    {
    };
    // lstat does not follow links, so a symbolic link, like a device or a pipe, is never renamed.
    // A file of exactly uiMaxSize is also left alone.
    if (lstat(sPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    if (static_cast<uint64_t>(info.st_size) <= uiMaxSize) {
        return;
    }
    char szCounter[16];
    std::snprintf(szCounter, sizeof szCounter, "_%u", uiRotationCounter);
    const std::string sNewPath = name.sBase + "_"
        + Platform::FormatLocalTime("%Y%m%d%H%M%S", std::time(nullptr)) + szCounter + name.sExtension;
    // The counter keeps names apart when two rotations fall within the same second. It moves on
    // only after a successful rename; after a failure the file keeps its name and the next batch
    // tries again.
    if (std::rename(sPath.c_str(), sNewPath.c_str()) == 0) {
        ++uiRotationCounter;
    }
}

void CStorageFile::AppendLine(const TStorageLine& line, const std::string& sPath, std::string& sPending)
{
    // The file is opened by the first line of a batch and stays open for the rest of it. While
    // opening fails, each further line tries again.
    if (iFd < 0) {
        OpenFile(sPath);
    }
    if (iFd >= 0 && (line.eDataType == IStorageInterface::eData || line.eDataType == IStorageInterface::eText)
        && line.pBuffer != nullptr && line.uiLength > 0) {
        // uiLength includes the terminating zero, and strnlen ends the text at the first zero, so
        // no zero byte reaches the file.
        const uint32_t uiRoom = std::min(line.uiLength, line.pBuffer->GetSize());
        const std::string_view sText(line.pBuffer->GetData(), strnlen(line.pBuffer->GetData(), uiRoom));
        AppendStorageLine(sPending, line.sStartOfLine, sText, line.sEndOfLine);
        if (sPending.size() >= kFlushSize) {
            Flush(sPending);
        }
    }
}

void CStorageFile::WriteUntilStopped()
{
    // File work never competes with the threads that log.
    Platform::CThread::LowerCurrentThreadToIdle();

    const std::string sPath = GetPath();
    const TRotationName rotation = GetRotationName(sPath);
    if (!sDirectory.empty() && sDirectory.front() == '/') {
        std::string sError;
        Platform::CreateFolders(sDirectory, sError);
    }
    uint32_t uiMaxSize = kDefaultMaxFileSize;
    std::string sPending;
    std::vector<TStorageLine*> taken;
    auto lastLines = std::chrono::steady_clock::now();
    for (;;) {
        // A batch is a whole batch of lines as soon as it waits, else what
        // came in about a second; after a stop, all that waits.
        taken.clear();
        if (TakeLines(taken, kBatchLines, kBatchTime) == 0) {
            std::lock_guard lock(mutex);
            // The queue is tested again under the lock because a line may have arrived since
            // TakeLines returned. Clearing bWriting under that same lock means a new line is
            // either seen here or finds the flag clear in ClaimWriter; otherwise it could wait
            // with no loop to write it.
            if (lines.empty()
                && (bStopping || std::chrono::steady_clock::now() - lastLines >= idleEnd)) {
                // The next line claims a new loop (ClaimWriter).
                bWriting = false;
                break;
            }
            continue;
        }
        lastLines = std::chrono::steady_clock::now();
        for (const TStorageLine* pLine : taken) {
            AppendLine(*pLine, sPath, sPending);
            // The last line of the batch sets the limit for the rotation below.
            uiMaxSize = pLine->uiMaxFileSize;
        }
        // The text has already been copied into sPending, so the lines can go back before the
        // write.
        CStorage::GetInstance().ReleaseLines(taken.data(), taken.size());
        Flush(sPending);
        if (iFd >= 0) {
            Platform::CFileDescriptor(iFd).Close();
            iFd = -1;
        }
        Rotate(sPath, rotation, uiMaxSize);
    }
}

} // namespace Zeq::Ng::Storage
