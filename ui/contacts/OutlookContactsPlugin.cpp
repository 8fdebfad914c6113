/*
 * Maps a plug-in library into the process and passes start, stop and is-running calls on to
 * function pointers looked up in it. Load checks the path, opens the library and has BindAll fill
 * the pointers; if binding fails, Release puts the object back to its empty state. Once Load has
 * returned, a non-null m_pModule therefore means that the pointers are set, and the other methods
 * test just that member before calling through them. Result codes are written on failure alone, so
 * on success a caller's variable keeps its old value.
 */
#include "ui/contacts/OutlookContactsPlugin.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace Zeq::Ng {

namespace {

struct TResultName
{
    int32_t iCode;
    const char* pszName;
};

// GetOutlookPluginResultName searches by code, so the order of the rows is free and gaps are
// allowed; a code without a row comes out as "Unknown".
constexpr TResultName kResultNames[] = {
    {OPR_NO_ERROR, "NoError"},
    {OPR_MODULE_NOT_LOADABLE, "ModuleNotLoadable"},
    {OPR_GET_VERSION_FUNCTION_NOT_FOUND, "GetVersionFunctionNotFound"},
    {OPR_GET_VERSION_FAILED, "GetVersionFailed"},
    {OPR_MAJOR_VERSION_WRONG, "MajorVersionWrong"},
    {OPR_MINOR_VERSION_WRONG, "MinorVersionWrong"},
    {OPR_BUILD_VERSION_WRONG, "BuildVersionWrong"},
    {OPR_START_FUNCTION_NOT_FOUND, "StartFunctionNotFound"},
    {OPR_STOP_FUNCTION_NOT_FOUND, "StopFunctionNotFound"},
    {OPR_START_FUNCTION_FAILED, "StartFunctionFailed"},
    {OPR_UNABLE_TO_GET_CONTACTS, "UnableToGetContacts"},
    {OPR_UNABLE_TO_NOTIFY_EVENT_SINK, "UnableToNotifyEventSink"},
    {OPR_UNABLE_TO_GET_CONTACTS_FOLDER, "UnableToGetContactsFolder"},
    {OPR_UNABLE_TO_OPEN_MESSAGE_STORE, "UnableToOpenMessageStore"},
    {OPR_UNABLE_TO_LOGON_TO_MAPI, "UnableToLogonToMapi"},
    {OPR_UNABLE_TO_INITIALIZE_MAPI, "UnableToInitializeMapi"},
};

// Only the owner (or root) may change it: anyone else could put code of
// their own in its place.
bool IsGuarded(const std::string& sPath)
{
    struct stat info {};
    // The mask is octal 022: mode 0755 passes, 0775 and 0664 do not. A path that stat cannot read
    // counts as not guarded.
    return ::stat(sPath.c_str(), &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0
        && (info.st_uid == 0 || info.st_uid == ::geteuid());
}

// An absolute path of a regular file in a guarded folder, the file
// guarded too.
bool IsTrustedLibraryPath(const std::string& sPath)
{
    if (sPath.empty() || sPath.front() != '/')
        return false;
    struct stat info {};
    if (::stat(sPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // For "/a.so" the last slash is at 0 and the folder comes out empty, which stands for the root
    // and is checked as "/".
    const std::string sFolder = sPath.substr(0, sPath.rfind('/'));
    return IsGuarded(sPath) && IsGuarded(sFolder.empty() ? "/" : sFolder);
}

} // namespace

const char* GetOutlookPluginResultName(int32_t iCode)
{
    for (const TResultName& name : kResultNames) {
        if (name.iCode == iCode)
            return name.pszName;
    }
    return "Unknown";
}

COutlookContactsPlugin::~COutlookContactsPlugin()
{
    // A library whose thread still runs stays mapped: unmapping its code
    // under that thread would crash the client.
    Stop();
    Unload(nullptr, false, 0);
}

bool COutlookContactsPlugin::Load(int32_t& iResult, const std::string& sLibraryPath)
{
    if (m_pModule != nullptr)
        return true;
    if (!IsTrustedLibraryPath(sLibraryPath)) {
        iResult = OPR_MODULE_NOT_LOADABLE;
        return false;
    }
    // RTLD_NOW makes a library with unresolved functions fail here rather than at a later call;
    // RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    m_pModule = ::dlopen(sLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_pModule == nullptr) {
        iResult = OPR_MODULE_NOT_LOADABLE;
        return false;
    }
    // Needs m_pModule set, since Bind looks the names up in it. BindAll stops at the first failure
    // with earlier pointers already filled; Release clears those too.
    const int32_t iBound = BindAll();
    if (iBound != OPR_NO_ERROR) {
        iResult = iBound;
        Release();
        return false;
    }
    return true;
}

int32_t COutlookContactsPlugin::BindAll()
{
    m_pfnGetVersion = reinterpret_cast<TGetVersion>(Bind("GetVersion"));
    if (m_pfnGetVersion == nullptr)
        return OPR_GET_VERSION_FUNCTION_NOT_FOUND;
    int32_t iMajor = 0;
    int32_t iMinor = 0;
    int32_t iBuild = 0;
    if (m_pfnGetVersion(&iMajor, &iMinor, &iBuild) == 0)
        return OPR_GET_VERSION_FAILED;
    // The parts are tested one by one, not as a combined version: 2.0.5 is refused for its minor
    // part. A part the entry leaves unwritten is still 0 and is refused as well.
    if (iMajor < 1)
        return OPR_MAJOR_VERSION_WRONG;
    if (iMinor < 1)
        return OPR_MINOR_VERSION_WRONG;
    if (iBuild < 1)
        return OPR_BUILD_VERSION_WRONG;
    m_pfnStart = reinterpret_cast<TStart>(Bind("Start"));
    if (m_pfnStart == nullptr)
        return OPR_START_FUNCTION_NOT_FOUND;
    m_pfnStop = reinterpret_cast<TStop>(Bind("Stop"));
    if (m_pfnStop == nullptr)
        return OPR_STOP_FUNCTION_NOT_FOUND;
    m_pfnIsRunning = reinterpret_cast<TIsRunning>(Bind("IsRunning"));
    if (m_pfnIsRunning == nullptr)
        return OPR_IS_RUNNING_FUNCTION_NOT_FOUND;
    return OPR_NO_ERROR;
}

void* COutlookContactsPlugin::Bind(const char* pszName) const
{
    void* pEntry = ::dlsym(m_pModule, (std::string("_") + pszName).c_str());
    return pEntry != nullptr ? pEntry : ::dlsym(m_pModule, (std::string("__") + pszName).c_str());
}

bool COutlookContactsPlugin::Start(Platform::HWND hContext, TOutlookContactCallback pfnCallback, int32_t& iResult)
{
    if (m_pModule == nullptr) {
        iResult = OPR_NOT_LOADED;
        return false;
    }
    // Zero means refusal. The library stays loaded then, so the caller may try again or unload it.
    if (m_pfnStart(hContext, pfnCallback) == 0) {
        iResult = OPR_START_FUNCTION_FAILED;
        return false;
    }
    return true;
}

void COutlookContactsPlugin::Stop()
{
    if (m_pModule != nullptr)
        m_pfnStop();
}

bool COutlookContactsPlugin::IsRunning() const
{
    return m_pModule != nullptr && m_pfnIsRunning(0) != 0;
}

bool COutlookContactsPlugin::Unload(int32_t* piResult, bool bForce, uint32_t uiValue)
{
    if (m_pModule == nullptr)
        return true;
    // The is-running entry is called even when forced; bForce merely overrides its answer. Forcing
    // does not call Stop, so the caller must know that no thread is still inside the library.
    if (m_pfnIsRunning(uiValue) != 0 && !bForce) {
        if (piResult != nullptr)
            *piResult = OPR_STILL_RUNNING;
        return false;
    }
    Release();
    return true;
}

void COutlookContactsPlugin::Release()
{
    // These point into the library and would dangle after dlclose.
    m_pfnGetVersion = nullptr;
    m_pfnStart = nullptr;
    m_pfnStop = nullptr;
    m_pfnIsRunning = nullptr;
    if (m_pModule != nullptr)
        ::dlclose(m_pModule);
    m_pModule = nullptr;
}

} // namespace Zeq::Ng
