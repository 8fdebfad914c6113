#include "framework/core/StorageFileWriter.h"

#include "framework/core/Storage.h"

namespace Zeq::Ng::Storage {

CStorageFileWriter& CStorageFileWriter::GetInstance()
{
    static CStorageFileWriter writer;
    return writer;
}

CStorageFileWriter::CStorageFileWriter()
{
    // The file threads return buffers to the storage, so it must outlive the writer.
    CStorage::GetInstance();
}

CStorageFileWriter::~CStorageFileWriter()
{
    Stop();
}

void CStorageFileWriter::Start()
{
    std::lock_guard lock(mutex);
    bStarted = true;
}

void CStorageFileWriter::Stop()
{
    std::map<TFileKey, TFileEntry, TFileKeyLess> stopping;
    {
        std::lock_guard lock(mutex);
        bStarted = false;
        stopping.swap(files);
    }
    for (auto& [key, entry] : stopping) {
        entry.pFile->RequestStop();
    }
    for (auto& [key, entry] : stopping) {
        entry.pThread->Join();
    }
}

void CStorageFileWriter::SetIdleEnd(std::chrono::milliseconds idle)
{
    std::lock_guard lock(mutex);
    idleEnd = idle;
}

void CStorageFileWriter::SetOnThreadEnd(std::function<void()> onEnd)
{
    std::lock_guard lock(mutex);
    onThreadEnd = std::move(onEnd);
}

void CStorageFileWriter::Write(const std::string& sDirectory, IStorageInterface::EStorageType eStorageType,
    const std::string& sFileName, IStorageInterface::EStorageDataType eDataType,
    const std::string& sStartOfLine, TStorageBuffer* pBuffer, uint32_t uiLength,
    const std::string& sEndOfLine, uint32_t uiMaxFileSize)
{
    TStorageLine* pLine = CStorage::GetInstance().GetLine();
    pLine->uiLength = uiLength;
    pLine->pBuffer = pBuffer;
    pLine->eStorageType = eStorageType;
    pLine->eDataType = eDataType;
    pLine->sStartOfLine.assign(sStartOfLine);
    pLine->sEndOfLine.assign(sEndOfLine);
    pLine->uiMaxFileSize = uiMaxFileSize;
    std::unique_lock lock(mutex);
    if (!bStarted) {
        lock.unlock();
        FreeStorageLine(pLine);
        return;
    }
    auto it = files.find(std::pair<std::string_view, std::string_view>(sDirectory, sFileName));
    if (it == files.end()) {
        TFileEntry entry {
            std::make_unique<CStorageFile>(sDirectory, sFileName), std::make_shared<Platform::CThread>()};
        entry.pFile->SetIdleEnd(idleEnd);
        it = files.emplace(std::make_pair(sDirectory, sFileName), std::move(entry)).first;
    }
    TFileEntry& entry = it->second;
    if (!entry.pFile->Queue(pLine)) {
        uiDroppedLines.fetch_add(1, std::memory_order_relaxed);
    }
    if (entry.pFile->ClaimWriter()) {
        // A thread that ended idle has let go of the file but may not have
        // ended yet: at idle priority on a busy machine it can wait long for
        // a processor. The next file thread joins it, not the thread that
        // logs (a sound thread among them), which holds the writer's lock.
        std::shared_ptr<Platform::CThread> pEnding = std::move(entry.pThread);
        entry.pThread = std::make_shared<Platform::CThread>();
        CStorageFile* pFile = entry.pFile.get();
        std::string sError;
        if (!entry.pThread->Start(
                "Storage writer",
                [pFile, pEnding, onEnd = onThreadEnd] {
                    pEnding->Join();
                    pFile->WriteUntilStopped();
                    if (onEnd)
                        onEnd();
                },
                sError)) {
            // The lines wait for the next one to try again.
            entry.pThread = std::move(pEnding);
            pFile->ReleaseWriter();
        }
    }
}

} // namespace Zeq::Ng::Storage
