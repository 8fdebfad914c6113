#pragma once
// For tests: a window on the test's thread that keeps every notification
// of a reader with the records it carried.
#include <string>
#include <vector>

#include "platform/winmsg/MessageQueue.h"
#include "platform/winmsg/WindowMessages.h"
#include "ui/import/ImportRecords.h"

namespace Zeq::Ng {

class CNotifyWindow : public Platform::IWindowProc
{
public:
    struct TNotification
    {
        Platform::UINT uiMsg;
        Platform::WPARAM wParam;
        Platform::LPARAM lParam;
        // The records as their tagged text.
        std::vector<std::string> records;
    };

    CNotifyWindow() { hWnd = Platform::CreateWindowHandle(*this); }
    ~CNotifyWindow() override { Platform::DestroyWindowHandle(hWnd); }

    void WindowProc(Platform::HWND, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        Platform::TPayloadPtr& pPayload) override
    {
        TNotification notification {uiMsg, wParam, lParam, {}};
        if (auto* pRecords = dynamic_cast<TImportRecordsPayload*>(pPayload.get()))
            for (const TImportRecord& record : pRecords->records)
                notification.records.push_back(ToTaggedText(record));
        received.push_back(std::move(notification));
    }

    // Serves messages until uiCount messages of uiMsg have arrived.
    void WaitFor(Platform::UINT uiMsg, size_t uiCount = 1)
    {
        while (Count(uiMsg) < uiCount)
            Platform::CMessageQueue::ForCurrentThread().PumpOne(true);
    }
    // Serves what waits now.
    void Pump() { Platform::CMessageQueue::ForCurrentThread().PumpPending(); }
    size_t Count(Platform::UINT uiMsg) const
    {
        size_t uiCount = 0;
        for (const TNotification& notification : received)
            uiCount += notification.uiMsg == uiMsg ? 1 : 0;
        return uiCount;
    }

    Platform::HWND hWnd = Platform::kNoWindow;
    std::vector<TNotification> received;
};

} // namespace Zeq::Ng
