#pragma once
// Window messages in place of the Win32 ones, free of any GUI toolkit. A
// window is a 32-bit handle bound to the message queue of the thread that
// created it (MessageQueue.h); engines on any thread reach it only through
// these functions, so they never touch a widget.
//
// Payloads are owned objects: a message carries at most one, handed over with
// the message. The window procedure owns it while it runs and it is freed
// after the procedure unless the procedure moved it out. Whenever a message
// cannot be delivered (no such window, an old handle of a reused slot, the
// window destroyed or its thread ended while the message waited) the payload
// is freed by this layer. Values (ids, codes, query ids) travel in wParam and
// lParam; records travel only as payloads, never as addresses.
//
// Every function may be called from any thread unless its comment says
// otherwise. No lock of this layer is held while a window procedure runs or
// a payload is freed.
#include <cstdint>
#include <memory>
#include <string_view>

namespace Zeq::Platform {

// Slot index in the low 16 bits, the slot's generation (never 0) in the high
// 16 bits, so 0 is never a window and an old handle of a reused slot fails.
using HWND = uint32_t;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;

inline constexpr HWND kNoWindow = 0;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_APP = 0x8000;
// The range of RegisterWindowMessage.
inline constexpr UINT kFirstRegisteredMessage = 0xC000;
inline constexpr UINT kLastRegisteredMessage = 0xFFFF;

// Base of every record sent with a message; receivers downcast to the type
// the message number promises.
struct TPayload
{
    virtual ~TPayload() = default;
};
using TPayloadPtr = std::unique_ptr<TPayload>;

class IWindowProc
{
public:
    virtual ~IWindowProc() = default;
    // Runs on the window's own thread. pPayload may be empty; moving it out
    // keeps the record, otherwise it is freed when the procedure returns.
    virtual void WindowProc(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr& pPayload) = 0;
};

// Binds a window to the calling thread's queue (created on first use). The
// procedure must outlive the window. kNoWindow when every slot is in use.
HWND CreateWindowHandle(IWindowProc& proc);

// On the window's own thread only (false elsewhere, as for a dead handle):
// ends the handle, kills its timers and frees the payloads of its queued
// messages without calling the procedure.
bool DestroyWindowHandle(HWND hWnd);

bool IsWindow(HWND hWnd);

// On the window's own thread the procedure runs before the call returns;
// from any other thread the message goes to the owner's sent lane and the
// call returns at once. False, with the payload freed, when hWnd is no live
// window.
bool SendNotifyMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr pPayload = nullptr);

// Queues the message on the owner's posted lane, also from the own thread.
// False, with the payload freed, when hWnd is no live window.
bool PostMessage(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr pPayload = nullptr);

// One number in [0xC000, 0xFFFF] per name for this process; names are
// compared without regard to ASCII case. 0 for an empty name or when the
// range is used up.
UINT RegisterWindowMessage(std::string_view sName);

// On the window's own thread only: WM_TIMER (wParam = uiIdEvent, lParam 0)
// every uiElapseMs of the process tick source, re-armed from the moment it is
// served, so a late pump never gets a burst. Setting an existing id re-arms
// it with the new interval. Intervals below 10 ms count as 10 ms.
bool SetTimer(HWND hWnd, uintptr_t uiIdEvent, uint32_t uiElapseMs);
bool KillTimer(HWND hWnd, uintptr_t uiIdEvent);

} // namespace Zeq::Platform
