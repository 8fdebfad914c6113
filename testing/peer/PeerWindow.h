#pragma once
// The headless peer's main window: a window of the message layer that writes
// each notification it receives as one line, through the given printer. The
// kernel's notifications read "kernel <code> <value>" and what their payload
// holds; the connection machine's states "state <number>"; the main
// window's other messages "WM_APP+<n> <wParam> <lParam>". Names of the
// numbers (and why a log-on failed) follow in brackets.
#include <functional>
#include <string>

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Testing {

class CPeerWindow : public Platform::IWindowProc
{
public:
    using TPrint = std::function<void(const std::string& sLine)>;
    // Sees every message after it was printed.
    using THandler = std::function<void(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        const Platform::TPayload* pPayload)>;

    CPeerWindow(Platform::UINT uiKernelMsg, Platform::UINT uiStateMsg, TPrint print);
    ~CPeerWindow() override;
    CPeerWindow(const CPeerWindow&) = delete;
    CPeerWindow& operator=(const CPeerWindow&) = delete;

    // On the thread that serves the window; false when no handle is left.
    bool Create();
    Platform::HWND Handle() const { return m_hWnd; }
    void SetHandler(THandler handler) { m_handler = std::move(handler); }

    void WindowProc(Platform::HWND hWnd, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        Platform::TPayloadPtr& pPayload) override;

    // The line for one message; empty for messages the window does not show.
    std::string Describe(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        const Platform::TPayload* pPayload) const;

private:
    Platform::UINT m_uiKernelMsg;
    Platform::UINT m_uiStateMsg;
    TPrint m_print;
    THandler m_handler;
    Platform::HWND m_hWnd = Platform::kNoWindow;
};

} // namespace Zeq::Testing
