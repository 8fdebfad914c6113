#pragma once
// Reads every contact of the desktop's default address book into tagged
// records (OutlookRecord.h) on a worker thread and hands them to a host
// window, with a status text that counts the contacts it had to drop. The
// main window owns one for the life of the process; the import dialog
// starts it and lets it drive its information page's progress bar.
//
// Notification: SendNotifyMessage(notify window, notify message, wParam =
// kRunRead or kRunFailed, lParam 0) with a TImportRecordsPayload. A run
// that was stopped notifies nothing.
//
// Start, GetStatus and the destructor belong to the host's thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/winmsg/WindowMessages.h"
#include "ui/import/AddressBookSource.h"
#include "ui/import/ImportWorker.h"

namespace Zeq::Ng {

class COutlookContactsImporter
{
public:
    // Run states, the notification's wParam.
    static constexpr Platform::WPARAM kRunRead = 1;
    static constexpr Platform::WPARAM kRunFailed = 2;
    // To the progress page: wParam kProgressBegin with lParam the number of
    // contacts, then kProgressStep once per contact.
    static constexpr Platform::UINT kProgressMsg = Platform::WM_APP + 14;
    static constexpr Platform::WPARAM kProgressBegin = 0;
    static constexpr Platform::WPARAM kProgressStep = 1;
    // The longest failure text of the address book a status keeps.
    static constexpr size_t kMaxErrorBytes = 512;

    explicit COutlookContactsImporter(
        std::shared_ptr<IAddressBookSource> pSource, uint32_t uiStopWaitMs = CImportWorker::kStopWaitMs);
    // Stops a running read as Start does.
    ~COutlookContactsImporter();
    COutlookContactsImporter(const COutlookContactsImporter&) = delete;
    COutlookContactsImporter& operator=(const COutlookContactsImporter&) = delete;

    // Stops a running read (waiting for it at most the bound), clears the
    // status and starts a new one. hProgressPage may be kNoWindow or a
    // window that no longer exists.
    void Start(Platform::HWND hNotifyWindow, Platform::UINT uiNotifyMsg, Platform::HWND hProgressPage);

    // The last run's status: its message and caption. Both stay unchanged
    // while there is none (before the first notification of a run).
    void GetStatus(std::string& sText, std::string& sCaption) const;

private:
    const std::shared_ptr<IAddressBookSource> m_pSource;
    mutable std::mutex m_mutex;
    // A one-digit code, ";", the message, ";", the caption.
    std::string m_sStatus;
    // Last: it stops the running read before the members above end.
    CImportWorker m_worker;
};

} // namespace Zeq::Ng
