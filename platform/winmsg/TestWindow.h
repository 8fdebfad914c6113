#pragma once
// For tests: a payload that counts its frees per id, and a window procedure
// that records what it receives.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Platform {

// Each payload has an id below the board's size; its destructor counts.
class CFreeBoard
{
public:
    explicit CFreeBoard(size_t uiIds)
        : m_frees(uiIds)
    {
    }
    int Frees(size_t uiId) const { return m_frees[uiId].load(); }
    // Ids below uiIds freed exactly once each.
    bool AllFreedOnce(size_t uiIds) const
    {
        for (size_t i = 0; i < uiIds; ++i) {
            if (m_frees[i].load() != 1)
                return false;
        }
        return true;
    }
    void CountFree(size_t uiId) { m_frees[uiId].fetch_add(1); }

private:
    std::vector<std::atomic<int>> m_frees;
};

struct TCountedPayload : TPayload
{
    TCountedPayload(CFreeBoard& board, size_t uiId)
        : board(board)
        , uiId(uiId)
    {
    }
    ~TCountedPayload() override { board.CountFree(uiId); }
    CFreeBoard& board;
    size_t uiId;
};

inline TPayloadPtr MakeCounted(CFreeBoard& board, size_t uiId)
{
    return std::make_unique<TCountedPayload>(board, uiId);
}

struct TReceived
{
    UINT uiMsg;
    WPARAM wParam;
    LPARAM lParam;
    bool bHadPayload;
};

// Records every message; an optional hook runs inside the procedure.
class CRecordingWindow : public IWindowProc
{
public:
    void WindowProc(HWND, UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr& pPayload) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_received.push_back({uiMsg, wParam, lParam, pPayload != nullptr});
        }
        if (m_hook)
            m_hook(uiMsg, wParam, lParam, pPayload);
    }
    std::vector<TReceived> Received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    std::function<void(UINT, WPARAM, LPARAM, TPayloadPtr&)> m_hook;

private:
    mutable std::mutex m_mutex;
    std::vector<TReceived> m_received;
};

} // namespace Zeq::Platform
