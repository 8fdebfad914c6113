/*
 * Offers free functions over the process-wide window registry and keeps the table of registered
 * message names. Window calls pass straight to the registry, and creating a window also ties it to
 * the calling thread's queue. Sending and posting differ only in the lane they ask Deliver for.
 * Registering and finding a name share one lookup, told by a flag whether a new name may be added.
 */
#include "platform/winmsg/WindowMessages.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/winmsg/MessageQueue.h"
#include "platform/winmsg/RegisteredMessages.h"
#include "platform/winmsg/WindowRegistry.h"

namespace Zeq::Platform {

HWND CreateWindowHandle(IWindowProc& proc)
{
    return CWindowRegistry::Get().Create(CMessageQueue::ForCurrentThread(), proc);
}

bool DestroyWindowHandle(HWND hWnd)
{
    return CWindowRegistry::Get().Destroy(hWnd);
}

bool IsWindow(HWND hWnd)
{
    return CWindowRegistry::Get().IsWindow(hWnd);
}

// The payload parameter is freed here, after the registry's lock was let go.
bool SendNotifyMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr pPayload)
{
    return CWindowRegistry::Get().Deliver(hWnd, CWindowRegistry::ELane::Sent, uiMsg, wParam, lParam, pPayload);
}

bool PostMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr pPayload)
{
    return CWindowRegistry::Get().Deliver(hWnd, CWindowRegistry::ELane::Posted, uiMsg, wParam, lParam, pPayload);
}

namespace {

// The number of a name, registered first when bRegister; 0 otherwise.
UINT LookUpWindowMessage(std::string_view sName, bool bRegister)
{
    if (sName.empty())
        return 0;
    std::string sKey(sName);
    // Only A to Z are folded, by hand and without the locale; other bytes compare exactly.
    for (char& c : sKey) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    struct TNumbers
    {
        std::mutex mutex;
        std::map<std::string, UINT> byName;
    };
    // Never destroyed, like the window registry.
    static TNumbers* const pNumbers = new TNumbers;
    // Held over both the search and the insert, so two threads registering the same new name get
    // one number.
    std::lock_guard lock(pNumbers->mutex);
    if (const auto it = pNumbers->byName.find(sKey); it != pNumbers->byName.end())
        return it->second;
    // Numbers follow the count of names, 0xC000 then 0xC001, which keeps them unique only while no
    // entry is removed. After 16384 names the result is 0x10000, past the range, and new names get
    // 0.
    const UINT uiNumber = kFirstRegisteredMessage + static_cast<UINT>(pNumbers->byName.size());
    if (!bRegister || uiNumber > kLastRegisteredMessage)
        return 0;
    pNumbers->byName.emplace(std::move(sKey), uiNumber);
    return uiNumber;
}

} // namespace

UINT RegisterWindowMessage(std::string_view sName)
{
    return LookUpWindowMessage(sName, true);
}

UINT FindRegisteredWindowMessage(std::string_view sName)
{
    return LookUpWindowMessage(sName, false);
}

bool SetTimer(HWND hWnd, uintptr_t uiIdEvent, uint32_t uiElapseMs)
{
    return CWindowRegistry::Get().SetTimer(hWnd, uiIdEvent, uiElapseMs);
}

bool KillTimer(HWND hWnd, uintptr_t uiIdEvent)
{
    return CWindowRegistry::Get().KillTimer(hWnd, uiIdEvent);
}

} // namespace Zeq::Platform
