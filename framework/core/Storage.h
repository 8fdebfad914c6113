#pragma once
// The storage decides where a finished log or trace line goes. Per storage
// type it keeps a local setting (write to a file in a folder) and a remote
// setting (hand the line to the remote storage channel of a named link). It
// also owns the pool of line buffers and a small table of status values.
//
// Folders: a configured folder, or one from the environment variables
// zeqlogpath and zeqtracepath, is used only when it is an absolute path;
// otherwise lines go to the user's state folder. Nothing is written relative
// to the current folder.
//
// Every operation may be called from any thread.
#include "framework/core/ConfigurationStore.h"
#include "framework/core/PushService.h"
#include "framework/core/StorageInterface.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Zeq::Ng {
class CLogTraceTesting; // LogTraceTesting.h: puts the process-wide state back for the next test
}

namespace Zeq::Ng::Storage {

struct TStorageLine;

// What the storage needs of the remote storage channel; the channel
// registers itself with CStorage::SetRemoteChannel.
class IStorageRemoteChannel
{
public:
    virtual void Init() = 0;
    virtual void RegisterLink(const std::string& sConnectionName) = 0;
    // Keeps copies of what it needs; the buffer stays with the caller.
    virtual bool Write(const std::string& sConnectionName, IStorageInterface::EStorageType eType,
        IStorageInterface::EStorageDataType eDataType, const std::string& sStartOfLine,
        const TStorageBuffer& buffer, uint32_t uiLength, const std::string& sEndOfLine)
        = 0;
    virtual void Exit() = 0;

protected:
    ~IStorageRemoteChannel() = default;
};

struct TLocalStorageSettings
{
    bool bEnable = false;
    std::string sDirectory;
    uint32_t uiMaxFileSize = 0;
};

struct TRemoteStorageSettings
{
    bool bEnable = false;
    std::string sConnectionName;
};

// Settings sections: "Storage\<type name>\local" with "enable", "directory"
// and "maxfilesize", "Storage\<type name>\remote" with "enable" and
// "connectionname".
class CStorage final : public IStorageInterface, public Configuration::IPushService
{
public:
    static constexpr uint32_t kLogMaxFileSize = 52428800;
    static constexpr uint32_t kOtherMaxFileSize = 262144000;

    static CStorage& GetInstance();

    CStorage();
    ~CStorage();
    CStorage(const CStorage&) = delete;
    CStorage& operator=(const CStorage&) = delete;

    TStorageBuffer* GetBuffer(uint32_t uiSize) override;
    void ReleaseBuffer(TStorageBuffer* pBuffer) override;
    void SetIntValue(
        EStorageType eType, const std::string& sKey, const std::string& sValueName, int32_t iValue) override;
    void SetStringValue(EStorageType eType, const std::string& sKey, const std::string& sValueName,
        const std::string& sValue) override;
    void Write(EStorageType eType, const std::string& sFileName, EStorageDataType eDataType,
        const std::string& sStartOfLine, TStorageBuffer* pBuffer, uint32_t uiLength,
        const std::string& sEndOfLine) override;
    void SetDirectory(EStorageType eType, const std::string& sDirectory) override;
    std::string GetDirectory(EStorageType eType) override;
    void SetEnabled(EStorageType eType, bool bEnabled) override;
    bool IsEnabled(EStorageType eType) override;

    // Loads the settings of every type, follows their changes and registers
    // the remote links. Called by the framework's start, under the framework lock.
    void Start(
        Configuration::IConfigurationStore& store, Configuration::IPushServiceRegistration& pushService);
    // Ends the subscriptions and stops the remote channel; the settings stay.
    void Exit();

    void OnPushValue(std::string_view sKey, std::string_view sValueName,
        const Configuration::CConfigurationValue& value, bool bDeleted) override;

    // A new pool buffer of the same size holding a copy of the bytes.
    TStorageBuffer* CopyBuffer(const TStorageBuffer& buffer);

    // Lines for the file writer from a pool: a line's texts keep their
    // storage from one use to the next, so a line costs no allocation.
    TStorageLine* GetLine();
    // Takes the lines and their buffers back under one lock.
    void ReleaseLines(TStorageLine* const* ppLines, size_t uiCount);

    // Replaces the settings of one type (as loaded from the configuration or
    // pushed later), fills in the folder a setting leaves out, and sets the
    // log and trace writers' enabled flags from them.
    void ApplySettings(
        EStorageType eType, const TLocalStorageSettings& local, const TRemoteStorageSettings& remote);
    TLocalStorageSettings GetLocalSettings(EStorageType eType);
    TRemoteStorageSettings GetRemoteSettings(EStorageType eType);

    void SetRemoteChannel(IStorageRemoteChannel* pChannel);

    using TStatusValue = std::variant<int32_t, std::string>;
    bool GetStatusValue(const std::string& sKey, const std::string& sValueName, TStatusValue& value);

private:
    friend class Zeq::Ng::CLogTraceTesting;
    static bool IsKnownType(int32_t eType) { return eType >= 0 && eType < kStorageTypeCount; }
    std::string ResolveDirectory(EStorageType eType, const std::string& sDirectory) const;

    std::mutex poolMutex;
    std::vector<TStorageBuffer*> freeBuffers;
    std::vector<TStorageLine*> freeLines;

    std::mutex settingsMutex;
    TLocalStorageSettings local[kStorageTypeCount];
    TRemoteStorageSettings remote[kStorageTypeCount];
    IStorageRemoteChannel* pRemoteChannel = nullptr;
    Configuration::IPushServiceRegistration* pPushService = nullptr;

    std::mutex statusMutex;
    std::map<std::pair<std::string, std::string>, TStatusValue> statusTable;
};

} // namespace Zeq::Ng::Storage
