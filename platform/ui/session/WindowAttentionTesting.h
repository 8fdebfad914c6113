#pragma once
// For tests: window attention that records what is asked of it, in order
// ("front 12", "flash 12" with the window handle), and reports the
// foreground window a test sets. Installed for its lifetime.
#include <string>
#include <vector>

#include "platform/ui/session/WindowAttention.h"

namespace Zeq::Platform {

class CRecordingWindowAttention : public IWindowAttention
{
public:
    CRecordingWindowAttention() { SetWindowAttention(this); }
    ~CRecordingWindowAttention() override { SetWindowAttention(nullptr); }
    CRecordingWindowAttention(const CRecordingWindowAttention&) = delete;
    CRecordingWindowAttention& operator=(const CRecordingWindowAttention&) = delete;

    HWND GetForegroundWindow() const override { return hForeground; }
    bool BringToAttention(CWnd& wnd) override
    {
        calls.push_back("front " + std::to_string(wnd.GetSafeHwnd()));
        return true;
    }
    bool Flash(CWnd& wnd) override
    {
        calls.push_back("flash " + std::to_string(wnd.GetSafeHwnd()));
        return true;
    }

    HWND hForeground = kNoWindow;
    std::vector<std::string> calls;
};

} // namespace Zeq::Platform
