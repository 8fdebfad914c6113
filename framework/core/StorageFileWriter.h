#pragma once
// Appends the lines that the storage routes to local files. Callers never
// wait for the disk: Write queues the line to the thread that owns its file;
// every (directory, file name) has one thread of its own that writes in
// batches of up to 1000 lines or about a second, opening and closing the file
// per batch so that other programs may read, move or delete it meanwhile.
// The thread ends when nothing came for a while; the next line starts one.
// Files above their maximum size are rotated (see CStorageFile).
#include "framework/core/StorageFile.h"
#include "platform/Thread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace Zeq::Ng::Storage {

class CStorageFileWriter
{
public:
    static CStorageFileWriter& GetInstance();

    CStorageFileWriter();
    ~CStorageFileWriter();
    CStorageFileWriter(const CStorageFileWriter&) = delete;
    CStorageFileWriter& operator=(const CStorageFileWriter&) = delete;

    // Lets Write queue lines. Any thread.
    void Start();

    // Ends every file thread after it has written what waits, and returns
    // when they have ended. Any thread, with or without the framework lock:
    // the file threads never take it.
    void Stop();

    // Queues one line for directory/file name; the buffer passes to the
    // writer. A line for a writer that is not started is dropped and its
    // buffer returned. Any thread; never waits for the disk.
    void Write(const std::string& sDirectory, IStorageInterface::EStorageType eStorageType,
        const std::string& sFileName, IStorageInterface::EStorageDataType eDataType,
        const std::string& sStartOfLine, TStorageBuffer* pBuffer, uint32_t uiLength,
        const std::string& sEndOfLine, uint32_t uiMaxFileSize);

    // Lines that flow control dropped or turned into its marker since the
    // program started.
    uint64_t GetDroppedLines() const { return uiDroppedLines.load(std::memory_order_relaxed); }

    // How long a file thread with nothing to write stays; for files opened
    // from now on (tests shorten it).
    void SetIdleEnd(std::chrono::milliseconds idle);

    // Called by a file thread as it ends, after it let go of its file; for
    // threads started from now on (tests hold a thread there, as a busy
    // machine holds one of idle priority).
    void SetOnThreadEnd(std::function<void()> onEnd);

private:
    struct TFileEntry
    {
        std::unique_ptr<CStorageFile> pFile;
        // The newest thread; each joins the one before it.
        std::shared_ptr<Platform::CThread> pThread;
    };

    std::mutex mutex;
    bool bStarted = false;
    std::chrono::milliseconds idleEnd = CStorageFile::kIdleEnd;
    std::function<void()> onThreadEnd;
    std::atomic<uint64_t> uiDroppedLines {0};
    // Ordered by directory and then file name, both case-sensitive; looked
    // up without copying the names.
    struct TFileKeyLess
    {
        using is_transparent = void;
        template<class A, class B> bool operator()(const A& a, const B& b) const
        {
            const std::string_view aFirst(a.first), bFirst(b.first);
            if (aFirst != bFirst) {
                return aFirst < bFirst;
            }
            return std::string_view(a.second) < std::string_view(b.second);
        }
    };
    using TFileKey = std::pair<std::string, std::string>;
    std::map<TFileKey, TFileEntry, TFileKeyLess> files;
};

} // namespace Zeq::Ng::Storage
