/*
 * Routes each finished line to the remote channel, the local file writer or both, following
 * settings kept per storage type, and recycles the buffers and lines used on the way. Start loads
 * the settings and subscribes to them; later changes arrive in OnPushValue, and both pass through
 * ApplySettings until Exit unsubscribes. The pools, the settings and the status table each have
 * their own mutex, so taking a buffer does not wait for a settings change. A remote channel has to
 * be set before Start, which initialises it and registers its links.
 */
#include "framework/core/Storage.h"

#include "framework/core/Log.h"
#include "framework/core/StorageFile.h"
#include "framework/core/StorageFileWriter.h"
#include "framework/core/Trace.h"
#include "platform/Folders.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Zeq::Ng::Storage {
namespace {

// Buffers kept for reuse; about what the flow control lets wait for one file.
constexpr size_t kMaxFreeBuffers = 2048;
// Enough for a file queue at its flow-control limit and a batch in writing.
constexpr size_t kMaxFreeLines = 4096;

std::string AbsoluteFromEnvironment(const char* pszName)
{
    const char* pszValue = std::getenv(pszName);
    if (pszValue == nullptr || pszValue[0] != '/') {
        return {};
    }
    return pszValue;
}

using Configuration::CConfigurationValue;

std::string GetSection(int32_t eType, bool bLocal)
{
    return std::string("Storage\\") + GetStorageTypeName(eType) + (bLocal ? "\\local" : "\\remote");
}

// The sizes are compared first because strncasecmp gets only one length, and a string_view need
// not end in a null character.
bool SameText(std::string_view sA, std::string_view sB)
{
    return sA.size() == sB.size() && strncasecmp(sA.data(), sB.data(), sA.size()) == 0;
}

// Reads one integer or text value of a section; a value of the wrong type
// counts as missing. True when the value was there.
bool ReadInteger(Configuration::IConfigurationStore& store, const std::string& sSection, const char* pszName,
    uint32_t& uiValue)
{
    // The output is written only on success, so callers can preset it with a default.
    CConfigurationValue value;
    if (!store.GetValue(sSection, pszName, value) || value.GetType() != CConfigurationValue::eInteger) {
        return false;
    }
    uiValue = static_cast<uint32_t>(value.GetInteger());
    return true;
}

bool ReadString(Configuration::IConfigurationStore& store, const std::string& sSection, const char* pszName,
    std::string& sValue)
{
    CConfigurationValue value;
    if (!store.GetValue(sSection, pszName, value) || value.GetType() != CConfigurationValue::eString) {
        return false;
    }
    sValue = value.GetString();
    return true;
}

} // namespace

CStorage& CStorage::GetInstance()
{
    static CStorage storage;
    return storage;
}

// Gives every type a folder and a size limit, and switches the log on, so that log lines can be
// written before Start has run.
CStorage::CStorage()
{
    for (int32_t eType = 0; eType < kStorageTypeCount; ++eType) {
        local[eType].uiMaxFileSize = eType == eLog ? kLogMaxFileSize : kOtherMaxFileSize;
        local[eType].sDirectory = ResolveDirectory(static_cast<EStorageType>(eType), {});
    }
    local[eLog].bEnable = true;
}

// Frees what lies in the pools; buffers and lines still handed out are not tracked here.
CStorage::~CStorage()
{
    for (TStorageBuffer* pBuffer : freeBuffers) {
        delete pBuffer;
    }
    for (TStorageLine* pLine : freeLines) {
        delete pLine;
    }
}

// Tries the configured folder, then the environment variable for the log or trace, then the state
// folder. A relative setting such as "logs" counts as not configured and falls through to the next
// choice.
std::string CStorage::ResolveDirectory(EStorageType eType, const std::string& sDirectory) const
{
    if (!sDirectory.empty() && sDirectory.front() == '/') {
        return sDirectory;
    }
    std::string sResolved;
    if (eType == eLog) {
        sResolved = AbsoluteFromEnvironment("zeqlogpath");
    } else if (eType == eTrace) {
        sResolved = AbsoluteFromEnvironment("zeqtracepath");
    }
    if (sResolved.empty()) {
        std::string sError;
        if (!Platform::GetFolder(Platform::EFolder::State, sResolved, sError)) {
            sResolved.clear(); // the file writer refuses a folder that is not absolute
        }
    }
    return sResolved;
}

TStorageBuffer* CStorage::GetBuffer(uint32_t uiSize)
{
    {
        std::lock_guard lock(poolMutex);
        if (!freeBuffers.empty()) {
            TStorageBuffer* pBuffer = freeBuffers.back();
            freeBuffers.pop_back();
            pBuffer->Resize(uiSize);
            return pBuffer;
        }
    }
    // Allocated after the lock is released, so a slow heap does not hold up other threads at the
    // pool.
    return new TStorageBuffer(uiSize);
}

void CStorage::ReleaseBuffer(TStorageBuffer* pBuffer)
{
    if (pBuffer == nullptr) {
        return;
    }
    pBuffer->Resize(0);
    {
        std::lock_guard lock(poolMutex);
        if (freeBuffers.size() < kMaxFreeBuffers) {
            freeBuffers.push_back(pBuffer);
            return;
        }
    }
    delete pBuffer;
}

TStorageLine* CStorage::GetLine()
{
    {
        std::lock_guard lock(poolMutex);
        if (!freeLines.empty()) {
            TStorageLine* pLine = freeLines.back();
            freeLines.pop_back();
            return pLine;
        }
    }
    return new TStorageLine;
}

// Accepts lines with or without a buffer. Afterwards both belong to the pool or are freed, so the
// caller must not touch them again.
void CStorage::ReleaseLines(TStorageLine* const* ppLines, size_t uiCount)
{
    // Heap parts go before the lock: loggers wait for it.
    for (size_t i = 0; i < uiCount; ++i) {
        if (ppLines[i]->pBuffer != nullptr) {
            ppLines[i]->pBuffer->Resize(0);
        }
    }
    size_t uiKept = 0;
    {
        std::lock_guard lock(poolMutex);
        // Stops when the line pool is full. With 4000 lines free and 200 returned, 96 are kept,
        // uiKept ends at 96, and the other 104 are freed after the lock.
        for (; uiKept < uiCount && freeLines.size() < kMaxFreeLines; ++uiKept) {
            TStorageLine* pLine = ppLines[uiKept];
            if (pLine->pBuffer != nullptr) {
                if (freeBuffers.size() < kMaxFreeBuffers) {
                    freeBuffers.push_back(pLine->pBuffer);
                } else {
                    // Deleted directly because ReleaseBuffer would lock poolMutex again, which
                    // this thread already holds.
                    delete pLine->pBuffer;
                }
                // A pooled line must not keep its pointer, since the buffer may now be handed out
                // separately or be gone.
                pLine->pBuffer = nullptr;
            }
            freeLines.push_back(pLine);
        }
    }
    for (size_t i = uiKept; i < uiCount; ++i) {
        // ReleaseBuffer locks the pool itself, so this loop has to stay outside the block above.
        // It accepts null for lines without a buffer.
        ReleaseBuffer(ppLines[i]->pBuffer);
        delete ppLines[i];
    }
}

TStorageBuffer* CStorage::CopyBuffer(const TStorageBuffer& buffer)
{
    TStorageBuffer* pCopy = GetBuffer(buffer.GetSize());
    std::memcpy(pCopy->GetData(), buffer.GetData(), buffer.GetSize());
    return pCopy;
}

// The storage type is not part of the table's key, so two types that use the same key and value
// name share one entry. The last write wins, even if it changes the entry from text to integer.
// Unlike settings sections, these names are case-sensitive.
void CStorage::SetIntValue(
    EStorageType, const std::string& sKey, const std::string& sValueName, int32_t iValue)
{
    std::lock_guard lock(statusMutex);
    statusTable[{sKey, sValueName}] = iValue;
}

void CStorage::SetStringValue(
    EStorageType, const std::string& sKey, const std::string& sValueName, const std::string& sValue)
{
    std::lock_guard lock(statusMutex);
    statusTable[{sKey, sValueName}] = sValue;
}

bool CStorage::GetStatusValue(const std::string& sKey, const std::string& sValueName, TStatusValue& value)
{
    std::lock_guard lock(statusMutex);
    const auto it = statusTable.find({sKey, sValueName});
    if (it == statusTable.end()) {
        return false;
    }
    value = it->second;
    return true;
}

// Takes over the buffer on every path: it goes to the file writer or back to the pool, so the
// caller must not use it afterwards.
void CStorage::Write(EStorageType eType, const std::string& sFileName, EStorageDataType eDataType,
    const std::string& sStartOfLine, TStorageBuffer* pBuffer, uint32_t uiLength,
    const std::string& sEndOfLine)
{
    if (!IsKnownType(eType)) {
        ReleaseBuffer(pBuffer);
        return;
    }
    std::unique_lock lock(settingsMutex);
    if (remote[eType].bEnable && pRemoteChannel != nullptr) {
        // The channel may take the framework lock: never call it under ours.
        const std::string sConnectionName = remote[eType].sConnectionName;
        // The pointer and the link name are copied because both may be replaced once the lock is
        // released. The channel is called before the file writer, while the buffer still belongs
        // to this method.
        IStorageRemoteChannel* pChannel = pRemoteChannel;
        lock.unlock();
        pChannel->Write(sConnectionName, eType, eDataType, sStartOfLine, *pBuffer, uiLength, sEndOfLine);
        // Locked again because the local settings are read next; they may have changed during the
        // remote call, and the newer ones then apply.
        lock.lock();
    }
    if (local[eType].bEnable) {
        // The file writer only queues; it takes no lock besides its own.
        CStorageFileWriter::GetInstance().Write(local[eType].sDirectory, eType, sFileName, eDataType,
            sStartOfLine, pBuffer, uiLength, sEndOfLine, local[eType].uiMaxFileSize);
        return;
    }
    // Unlocked first so that this path does not hold the settings lock while it waits for the
    // pool.
    lock.unlock();
    ReleaseBuffer(pBuffer);
}

void CStorage::SetDirectory(EStorageType eType, const std::string& sDirectory)
{
    if (!IsKnownType(eType)) {
        return;
    }
    // Resolved before locking, since this may query the environment and the state folder. An empty
    // folder selects the default one again.
    std::string sResolved = ResolveDirectory(eType, sDirectory);
    std::lock_guard lock(settingsMutex);
    local[eType].sDirectory = std::move(sResolved);
}

std::string CStorage::GetDirectory(EStorageType eType)
{
    if (!IsKnownType(eType)) {
        return {};
    }
    std::lock_guard lock(settingsMutex);
    return local[eType].sDirectory;
}

// Changes the local setting alone; the remote setting and the enabled flags of the log and trace
// writers stay as they are.
void CStorage::SetEnabled(EStorageType eType, bool bEnabled)
{
    if (!IsKnownType(eType)) {
        return;
    }
    std::lock_guard lock(settingsMutex);
    local[eType].bEnable = bEnabled;
}

bool CStorage::IsEnabled(EStorageType eType)
{
    if (!IsKnownType(eType)) {
        return false;
    }
    std::lock_guard lock(settingsMutex);
    return local[eType].bEnable;
}

void CStorage::ApplySettings(
    EStorageType eType, const TLocalStorageSettings& localIn, const TRemoteStorageSettings& remoteIn)
{
    if (!IsKnownType(eType)) {
        return;
    }
    TLocalStorageSettings resolved = localIn;
    resolved.sDirectory = ResolveDirectory(eType, localIn.sDirectory);
    // A writer has to produce lines if either destination wants them. With local off and remote
    // on, it stays enabled and Write skips the file.
    const bool bWriterOn = resolved.bEnable || remoteIn.bEnable;
    {
        std::lock_guard lock(settingsMutex);
        local[eType] = std::move(resolved);
        remote[eType] = remoteIn;
    }
    // The writers are switched after the new settings are stored and the lock is released, so a
    // writer that has just been enabled finds its destination in place.
    if (eType == eLog) {
        LogTrace::CLog::GetInstance().SetEnabled(bWriterOn, false);
    } else if (eType == eTrace) {
        LogTrace::CTrace::GetInstance().SetEnabled(bWriterOn, false);
    }
}

void CStorage::Start(
    Configuration::IConfigurationStore& store, Configuration::IPushServiceRegistration& pushService)
{
    IStorageRemoteChannel* pChannel = nullptr;
    {
        std::lock_guard lock(settingsMutex);
        pChannel = pRemoteChannel;
    }
    // Init comes before the loop because the loop registers links on the channel.
    if (pChannel != nullptr) {
        pChannel->Init();
    }
    pPushService = &pushService;
    for (int32_t eType = 0; eType < kStorageTypeCount; ++eType) {
        // A section that is there takes the list defaults for what it leaves
        // out: "enable" 1. Without the section only the log is on.
        const std::string sLocal = GetSection(eType, true);
        TLocalStorageSettings localSettings {true, {}, eType == eLog ? kLogMaxFileSize : kOtherMaxFileSize};
        uint32_t uiEnable = 1;
        bool bLocalFound = ReadInteger(store, sLocal, "enable", uiEnable);
        // The read stands on the left of || so that it runs even when an earlier value was found;
        // the other way round, the directory would be skipped whenever "enable" exists.
        bLocalFound = ReadString(store, sLocal, "directory", localSettings.sDirectory) || bLocalFound;
        bLocalFound = ReadInteger(store, sLocal, "maxfilesize", localSettings.uiMaxFileSize) || bLocalFound;
        // A section holding only "directory" is on, because uiEnable keeps its preset 1. One with
        // "enable" 0 is off, and with no usable value at all only the log is on.
        localSettings.bEnable = bLocalFound ? uiEnable != 0 : eType == eLog;
        // Subscribed whether or not the value exists now, so one that is added later is heard too.
        for (const char* pszName : {"enable", "directory", "maxfilesize"}) {
            pushService.RegisterValue(sLocal, pszName, *this, 0);
        }

        const std::string sRemote = GetSection(eType, false);
        TRemoteStorageSettings remoteSettings;
        uiEnable = 1;
        bool bRemoteFound = ReadInteger(store, sRemote, "enable", uiEnable);
        bRemoteFound
            = ReadString(store, sRemote, "connectionname", remoteSettings.sConnectionName) || bRemoteFound;
        // Unlike the local side, a missing remote section leaves every type off, the log included.
        remoteSettings.bEnable = bRemoteFound && uiEnable != 0;
        for (const char* pszName : {"enable", "connectionname"}) {
            pushService.RegisterValue(sRemote, pszName, *this, 0);
        }
        if (pChannel != nullptr && remoteSettings.bEnable && !remoteSettings.sConnectionName.empty()) {
            pChannel->RegisterLink(remoteSettings.sConnectionName);
        }
        ApplySettings(static_cast<EStorageType>(eType), localSettings, remoteSettings);
    }
}

void CStorage::Exit()
{
    // Unsubscribing comes before the channel is stopped. The pointer is null before Start and
    // after an earlier Exit, and then there is nothing to unsubscribe.
    if (pPushService != nullptr) {
        pPushService->Unregister(*this);
    }
    pPushService = nullptr;
    IStorageRemoteChannel* pChannel = nullptr;
    {
        std::lock_guard lock(settingsMutex);
        pChannel = pRemoteChannel;
    }
    if (pChannel != nullptr) {
        pChannel->Exit();
    }
}

void CStorage::OnPushValue(
    std::string_view sKey, std::string_view sValueName, const CConfigurationValue& value, bool bDeleted)
{
    if (bDeleted) {
        return; // the current values stay
    }
    for (int32_t eType = 0; eType < kStorageTypeCount; ++eType) {
        // Compared without regard to case because the key arrives as the changing caller spelled
        // it; CMemoryConfiguration, for one, passes that spelling on.
        const bool bLocal = SameText(sKey, GetSection(eType, true));
        if (!bLocal && !SameText(sKey, GetSection(eType, false))) {
            continue;
        }
        const EStorageType eStorageType = static_cast<EStorageType>(eType);
        // ApplySettings replaces both settings of the type, so both are copied here, one field is
        // changed and the rest is carried over.
        TLocalStorageSettings localSettings = GetLocalSettings(eStorageType);
        TRemoteStorageSettings remoteSettings = GetRemoteSettings(eStorageType);
        const bool bInteger = value.GetType() == CConfigurationValue::eInteger;
        const bool bString = value.GetType() == CConfigurationValue::eString;
        if (bInteger && SameText(sValueName, "enable")) {
            (bLocal ? localSettings.bEnable : remoteSettings.bEnable) = value.GetInteger() != 0;
        } else if (bLocal && bString && SameText(sValueName, "directory")) {
            localSettings.sDirectory = value.GetString();
        } else if (bLocal && bInteger && SameText(sValueName, "maxfilesize")) {
            localSettings.uiMaxFileSize = static_cast<uint32_t>(value.GetInteger());
        } else if (!bLocal && bString && SameText(sValueName, "connectionname")) {
            remoteSettings.sConnectionName = value.GetString(); // links are registered only at start
        } else {
            // An unknown name or a value of the wrong type leaves the settings and the writers
            // untouched.
            return;
        }
        ApplySettings(eStorageType, localSettings, remoteSettings);
        return;
    }
}

// Returns a copy, so the caller can use it without the lock. An unknown type gives disabled
// settings with no folder.
TLocalStorageSettings CStorage::GetLocalSettings(EStorageType eType)
{
    std::lock_guard lock(settingsMutex);
    return IsKnownType(eType) ? local[eType] : TLocalStorageSettings {};
}

TRemoteStorageSettings CStorage::GetRemoteSettings(EStorageType eType)
{
    std::lock_guard lock(settingsMutex);
    return IsKnownType(eType) ? remote[eType] : TRemoteStorageSettings {};
}

// The channel is not owned, and null ends remote writing. A Write that has already copied the old
// pointer may still call it, so a channel must outlive its removal until such calls are done.
void CStorage::SetRemoteChannel(IStorageRemoteChannel* pChannel)
{
    std::lock_guard lock(settingsMutex);
    pRemoteChannel = pChannel;
}

} // namespace Zeq::Ng::Storage
