#pragma once
// Reads the Messenger's contact list into lines "Name <address>" on a
// worker thread and hands them to a host window. The Messenger and its
// automation object no longer exist, so the program's source is the null
// one and every read answers kNotInstalled; the main window owns one reader
// for the life of the process and starts it itself.
//
// Notification: SendNotifyMessage(notify window, notify message, wParam =
// the result, lParam 0) with a TImportRecordsPayload. A run that was
// stopped notifies nothing.
//
// Start, GetResult and the destructor belong to the host's thread.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/winmsg/WindowMessages.h"
#include "ui/import/AddressBookSource.h"
#include "ui/import/ImportWorker.h"

namespace Zeq::Ng {

class CMsnContactsReader
{
public:
    // Results.
    static constexpr int kNotRun = 0;
    static constexpr int kContactsRead = 1;
    static constexpr int kNothingRead = 2;
    static constexpr int kNotInstalled = 4;

    explicit CMsnContactsReader(std::shared_ptr<IAddressBookSource> pSource = MakeNullAddressBookSource(),
        uint32_t uiStopWaitMs = CImportWorker::kStopWaitMs);
    // Stops a running read as Start does.
    ~CMsnContactsReader();
    CMsnContactsReader(const CMsnContactsReader&) = delete;
    CMsnContactsReader& operator=(const CMsnContactsReader&) = delete;

    // Stops a running read (waiting for it at most the bound), sets the
    // result to kNotRun and starts a new one.
    void Start(Platform::HWND hNotifyWindow, Platform::UINT uiNotifyMsg);
    // The last notified result; kNotRun while a run goes on.
    int GetResult() const { return m_iResult.load(); }

private:
    const std::shared_ptr<IAddressBookSource> m_pSource;
    std::atomic<int> m_iResult {kNotRun};
    // Last: it stops the running read before the members above end.
    CImportWorker m_worker;
};

} // namespace Zeq::Ng
