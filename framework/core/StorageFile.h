#pragma once
// One file of the storage file writer: the queue of lines waiting for it,
// the flow control that keeps that queue bounded, and the loop that its own
// thread runs to append the lines in batches and rotate the file.
#include "framework/core/StorageInterface.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng::Storage {

// One queued line; the buffer belongs to the line.
struct TStorageLine
{
    uint32_t uiLength = 0; // text bytes including the terminating zero
    TStorageBuffer* pBuffer = nullptr;
    IStorageInterface::EStorageType eStorageType = IStorageInterface::eLog;
    IStorageInterface::EStorageDataType eDataType = IStorageInterface::eText;
    std::string sStartOfLine;
    std::string sEndOfLine;
    uint32_t uiMaxFileSize = 0;
};

// Returns a line's buffer to the storage and frees the line.
void FreeStorageLine(TStorageLine* pLine);

// Appends the file form of one line: start text, text, end text and a line
// feed; a text with inner line feeds becomes one such line per piece.
void AppendStorageLine(
    std::string& sOut, std::string_view sStart, std::string_view sText, std::string_view sEnd);

// Where a rotated file goes: "<base>_<YYYYmmddHHMMSS>_<counter><extension>".
struct TRotationName
{
    std::string sBase;
    std::string sExtension;
};
// A path ending in ".trc.act" or ".log.act" keeps the inner extension, any
// other ".act" file has none; every other file keeps the extension of its
// name.
TRotationName GetRotationName(const std::string& sPath);

class CStorageFile
{
public:
    static constexpr size_t kFlowControlLimit = 2000;
    static constexpr size_t kFlowControlResume = 1800;
    static constexpr size_t kBatchLines = 1000;
    static constexpr uint32_t kDefaultMaxFileSize = 262144000;
    static constexpr std::chrono::milliseconds kBatchTime {1000};
    // A writing loop with nothing to write for this long ends.
    static constexpr std::chrono::milliseconds kIdleEnd {5000};

    CStorageFile(std::string sDirectory, std::string sFileName);
    ~CStorageFile();
    CStorageFile(const CStorageFile&) = delete;
    CStorageFile& operator=(const CStorageFile&) = delete;

    // Queues a line with flow control: at kFlowControlLimit waiting lines the
    // line becomes the flow-control marker, then lines are dropped while
    // kFlowControlResume or more wait. A dropped line is freed. Called by the
    // writer under its table lock (the flow-control flag has no lock of its own).
    // False when flow control dropped the line or made it the marker.
    bool Queue(TStorageLine* pLine);

    // Appends up to uiMax waiting lines to taken, oldest first, after waiting
    // up to the given time for a whole batch (kBatchLines) or a stop; 0 when
    // none wait.
    size_t TakeLines(std::vector<TStorageLine*>& taken, size_t uiMax, std::chrono::milliseconds waitTime);

    // Makes the writing loop finish: it writes what waits and returns.
    // Lines queued afterwards are dropped.
    void RequestStop();

    // The file thread's loop: appends lines in batches until stopped and
    // nothing waits, or until nothing came for the idle time. Any thread may
    // run it, one at a time.
    void WriteUntilStopped();

    // True when lines wait and no writing loop runs or is claimed: the caller
    // then starts one (or calls ReleaseWriter when it cannot).
    bool ClaimWriter();
    void ReleaseWriter();
    // Tests shorten it.
    void SetIdleEnd(std::chrono::milliseconds idle) { idleEnd = idle; }

    const std::string& GetDirectory() const { return sDirectory; }
    const std::string& GetFileName() const { return sFileName; }
    std::string GetPath() const;

private:
    bool OpenFile(const std::string& sPath);
    void AppendLine(const TStorageLine& line, const std::string& sPath, std::string& sPending);
    void Flush(std::string& sPending);
    void Rotate(const std::string& sPath, const TRotationName& name, uint32_t uiMaxSize);

    const std::string sDirectory;
    const std::string sFileName;
    bool bFlowControl = false;
    int iFd = -1;
    bool bOpenFailureReported = false;
    uint32_t uiRotationCounter = 0;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<TStorageLine*> lines;
    bool bStopping = false;
    bool bWriting = false;
    std::chrono::milliseconds idleEnd = kIdleEnd;
};

} // namespace Zeq::Ng::Storage
