#pragma once
// Loads the separate library that reads the user's address book and reports
// its contacts through a callback: checks its version, binds its four entry
// points (each named with one leading underscore, or else two), starts,
// stops and unloads it. Failures come back as result codes; nothing is
// shown and nothing thrown. A library is only taken from an absolute path
// whose file and folder nobody but their owner may change, never by bare
// name; no such library ships with the client. UI thread.
#include <cstdint>
#include <string>

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

enum EOutlookPluginResult : int32_t {
    OPR_NO_ERROR = 0,
    OPR_MODULE_NOT_LOADABLE = 1,
    OPR_NOT_LOADED = 2,
    OPR_GET_VERSION_FUNCTION_NOT_FOUND = 3,
    OPR_IS_RUNNING_FUNCTION_NOT_FOUND = 4,
    OPR_GET_VERSION_FAILED = 5,
    OPR_MAJOR_VERSION_WRONG = 6,
    OPR_MINOR_VERSION_WRONG = 7,
    OPR_BUILD_VERSION_WRONG = 8,
    OPR_START_FUNCTION_NOT_FOUND = 9,
    OPR_STOP_FUNCTION_NOT_FOUND = 10,
    OPR_START_FUNCTION_FAILED = 11,
    OPR_STILL_RUNNING = 12,
    // Reported by the plug-in itself.
    OPR_UNABLE_TO_GET_CONTACTS = 100,
    OPR_UNABLE_TO_NOTIFY_EVENT_SINK = 101,
    OPR_UNABLE_TO_GET_CONTACTS_FOLDER = 102,
    OPR_UNABLE_TO_OPEN_MESSAGE_STORE = 103,
    OPR_UNABLE_TO_LOGON_TO_MAPI = 104,
    OPR_UNABLE_TO_INITIALIZE_MAPI = 105,
};

// "NoError", "ModuleNotLoadable", ...; "Unknown" for 2, 4, 12 and any
// value not listed.
const char* GetOutlookPluginResultName(int32_t iCode);

// What the plug-in reports, on a thread of its own: the context given to
// Start, the event's kind, a contact's name, its numbers with their types
// (iCount of each) and an error code.
using TOutlookContactCallback = void (*)(Platform::HWND hContext, int32_t iKind, const char* pszName,
    const char* const* ppszNumbers, const uint32_t* puiTypes, int32_t iCount, int32_t iError);

class COutlookContactsPlugin
{
public:
    // Where the installation keeps the library.
    static constexpr const char* kLibraryPath = "/usr/lib/zeridarevo/mapiitf.so";

    COutlookContactsPlugin() = default;
    // Stops the plug-in and unloads it unless it still runs.
    ~COutlookContactsPlugin();
    COutlookContactsPlugin(const COutlookContactsPlugin&) = delete;
    COutlookContactsPlugin& operator=(const COutlookContactsPlugin&) = delete;

    // True when the library is (already or now) loaded and bound; a failed
    // load leaves nothing mapped.
    bool Load(int32_t& iResult, const std::string& sLibraryPath);
    bool Start(Platform::HWND hContext, TOutlookContactCallback pfnCallback, int32_t& iResult);
    // Nothing when nothing is loaded.
    void Stop();
    bool IsRunning() const;
    // Refuses (OPR_STILL_RUNNING) while the plug-in says it runs, unless
    // forced; uiValue goes to its is-running entry. True when nothing is
    // loaded any more.
    bool Unload(int32_t* piResult, bool bForce, uint32_t uiValue);
    bool IsLoaded() const { return m_pModule != nullptr; }

private:
    using TGetVersion = uint8_t (*)(int32_t* piMajor, int32_t* piMinor, int32_t* piBuild);
    using TStart = uint8_t (*)(Platform::HWND hContext, TOutlookContactCallback pfnCallback);
    using TStop = void (*)();
    using TIsRunning = uint8_t (*)(uint32_t uiValue);

    // The entry under "_" + sName, or else "__" + sName.
    void* Bind(const char* pszName) const;
    // Forgets the entries and frees the library.
    void Release();
    int32_t BindAll();

    void* m_pModule = nullptr;
    TStart m_pfnStart = nullptr;
    TStop m_pfnStop = nullptr;
    TIsRunning m_pfnIsRunning = nullptr;
    TGetVersion m_pfnGetVersion = nullptr;
};

} // namespace Zeq::Ng
