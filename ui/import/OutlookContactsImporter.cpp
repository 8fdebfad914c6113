/*
 * Turns one read of an address book into tagged records and a status text on the worker's thread.
 * The job calls ReadRecords, which posts progress straight to the page and gathers an outcome
 * without touching the importer; only inside Deliver does the job store the status and send the
 * records. The status passes from the worker's thread to the host's under m_mutex, and GetStatus
 * splits it into message and caption.
 */
#include "ui/import/OutlookContactsImporter.h"

#include <algorithm>

#include "platform/TextCodec.h"
#include "ui/import/ImportRecords.h"
#include "ui/import/OutlookRecord.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// The desktop's address book is read, not Outlook: the texts name it.
constexpr const char* kErrorCaption = ";Address Book Error";

// Cuts first and then swaps one byte for one byte, so the bound still holds. "Backend is offline;
// try again" gives "6;Backend is offline, try again;Address Book Error".
std::string ErrorStatus(const std::string& sError)
{
    // The status splits at ';': the service's text must not move the caption.
    std::string sText(Utf8Prefix(sError, COutlookContactsImporter::kMaxErrorBytes));
    std::replace(sText.begin(), sText.end(), ';', ',');
    return "6;" + sText + kErrorCaption;
}

std::string FailureStatus(const TAddressBookRead& read)
{
    switch (read.eStatus) {
    case EAddressBookStatus::NotInstalled:
    case EAddressBookStatus::NoRegistry:
        return std::string("1;The desktop's address book is not available.") + kErrorCaption;
    case EAddressBookStatus::NoDefaultBook:
        return std::string("2;Could not find the default address book.") + kErrorCaption;
    case EAddressBookStatus::ReadFailed:
        return std::string("5;Unable to read the contacts of the address book.") + kErrorCaption;
    // ReadRecords has sorted out Stopped and Read before it calls this, so what lands here is a
    // failure with a text of the source's own.
    default:
        return ErrorStatus(read.sError);
    }
}

// What ReadRecords hands to the job. The defaults describe a failed run, so an early return sets
// only the status or bStopped; with bStopped set the job ignores the rest.
struct TOutcome
{
    bool bStopped = false;
    WPARAM wRunState = COutlookContactsImporter::kRunFailed;
    std::string sStatus;
    std::vector<TImportRecord> records;
};

TOutcome ReadRecords(IAddressBookSource& source, const std::stop_token& stop, HWND hProgressPage)
{
    TOutcome outcome;
    const TAddressBookRead read = source.Read(stop);
    if (read.eStatus == EAddressBookStatus::Stopped || stop.stop_requested()) {
        outcome.bStopped = true;
        return outcome;
    }
    if (read.eStatus != EAddressBookStatus::Read) {
        outcome.sStatus = FailureStatus(read);
        return outcome;
    }
    // The range goes out before the first step. It is the number of contacts handed over, not
    // uiItemCount, because one step follows for each of those.
    PostMessage(hProgressPage, COutlookContactsImporter::kProgressMsg,
        COutlookContactsImporter::kProgressBegin, LPARAM(read.contacts.size()));
    outcome.wRunState = COutlookContactsImporter::kRunRead;
    // Items past the cap are dropped as well.
    size_t uiInvalid = read.uiItemCount - std::min(read.uiItemCount, read.contacts.size());
    for (const TAddressBookContact& contact : read.contacts) {
        if (stop.stop_requested()) {
            outcome.bStopped = true;
            return outcome;
        }
        // Posted before the list check, so that a skipped list moves the bar too and the steps add
        // up to the range.
        PostMessage(hProgressPage, COutlookContactsImporter::kProgressMsg,
            COutlookContactsImporter::kProgressStep, 0);
        // A contact list is no person; the contacts after it still count.
        if (contact.bList)
            continue;
        TImportRecord record;
        if (BuildOutlookRecord(contact, record))
            outcome.records.push_back(std::move(record));
        else
            ++uiInvalid;
    }
    // With 6 items and 4 contacts handed over uiInvalid starts at 2, and one contact without
    // number and address makes it 3. A list is in Count but not in Invalid. The min above keeps
    // the unsigned difference from wrapping when uiItemCount is the smaller one.
    outcome.sStatus = "0;Count(" + std::to_string(read.uiItemCount) + ") Invalid(" + std::to_string(uiInvalid)
        + "), ;Address Book Contacts";
    // Replaces the counts even when contacts were dropped as invalid: a run without records is a
    // failure to the host.
    if (outcome.records.empty()) {
        outcome.wRunState = COutlookContactsImporter::kRunFailed;
        outcome.sStatus
            = "7;No contacts found, if you believe this is incorrect...\r\n"
              "Check the contacts of your address book and import once again.;Address Book Contacts";
    }
    return outcome;
}

} // namespace

COutlookContactsImporter::COutlookContactsImporter(
    std::shared_ptr<IAddressBookSource> pSource, uint32_t uiStopWaitMs)
    : m_pSource(std::move(pSource))
    , m_worker("OutlookImport", uiStopWaitMs)
{
}

COutlookContactsImporter::~COutlookContactsImporter()
{
    m_worker.Stop();
}

void COutlookContactsImporter::Start(HWND hNotifyWindow, UINT uiNotifyMsg, HWND hProgressPage)
{
    // Comes before the clearing, or a delivery under way could put the old run's status back.
    m_worker.Stop();
    {
        const std::lock_guard lock(m_mutex);
        m_sStatus.clear();
    }
    std::string sError;
    const bool bStarted = m_worker.Start(
        [this, pSource = m_pSource, hNotifyWindow, uiNotifyMsg, hProgressPage](CImportWorker::CRun& run) {
            TOutcome outcome = ReadRecords(*pSource, run.GetStopToken(), hProgressPage);
            if (outcome.bStopped)
                return;
            run.Deliver([&] {
                {
                    // The status is stored before the notification is sent, so a host that calls
                    // GetStatus on receiving it gets this run's text.
                    const std::lock_guard lock(m_mutex);
                    m_sStatus = std::move(outcome.sStatus);
                }
                auto pPayload = std::make_unique<TImportRecordsPayload>();
                pPayload->records = std::move(outcome.records);
                SendNotifyMessage(hNotifyWindow, uiNotifyMsg, outcome.wRunState, 0, std::move(pPayload));
            });
        },
        sError);
    if (!bStarted) {
        {
            const std::lock_guard lock(m_mutex);
            m_sStatus = ErrorStatus(sError);
        }
        PostMessage(hNotifyWindow, uiNotifyMsg, kRunFailed, 0, std::make_unique<TImportRecordsPayload>());
    }
}

// Skips the code before the first ';' and takes the text up to the second as the message, the rest
// as the caption. An empty status has no ';'.
void COutlookContactsImporter::GetStatus(std::string& sText, std::string& sCaption) const
{
    const std::lock_guard lock(m_mutex);
    const size_t uiFirst = m_sStatus.find(';');
    if (uiFirst == std::string::npos)
        return;
    const size_t uiSecond = m_sStatus.find(';', uiFirst + 1);
    sText = m_sStatus.substr(
        uiFirst + 1, uiSecond == std::string::npos ? std::string::npos : uiSecond - uiFirst - 1);
    if (uiSecond != std::string::npos)
        sCaption = m_sStatus.substr(uiSecond + 1);
}

} // namespace Zeq::Ng
