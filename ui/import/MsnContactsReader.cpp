/*
 * Reads an address book on the worker's thread and hands its contacts to the host window as
 * name-and-address records. Start ends the old run, resets the result and gives the worker a job;
 * the job reads and converts, then stores the result and sends the records inside Deliver. A
 * stopped run returns without doing either.
 */
#include "ui/import/MsnContactsReader.h"

#include "ui/import/ImportRecords.h"

namespace Zeq::Ng {

using namespace Platform;

CMsnContactsReader::CMsnContactsReader(std::shared_ptr<IAddressBookSource> pSource, uint32_t uiStopWaitMs)
    : m_pSource(std::move(pSource))
    , m_worker("MsnImport", uiStopWaitMs)
{
}

CMsnContactsReader::~CMsnContactsReader()
{
    m_worker.Stop();
}

void CMsnContactsReader::Start(HWND hNotifyWindow, UINT uiNotifyMsg)
{
    // Comes before the reset: a run just delivering would otherwise write its own result over
    // kNotRun.
    m_worker.Stop();
    m_iResult = kNotRun;
    std::string sError;
    // The job holds its own share of the source, as a read left behind after the bound can outlive
    // the reader. The reader's members are touched only inside Deliver.
    const bool bStarted = m_worker.Start(
        [this, pSource = m_pSource, hNotifyWindow, uiNotifyMsg](CImportWorker::CRun& run) {
            const std::stop_token stop = run.GetStopToken();
            const TAddressBookRead read = pSource->Read(stop);
            auto pPayload = std::make_unique<TImportRecordsPayload>();
            int iResult = read.eStatus == EAddressBookStatus::NotInstalled ? kNotInstalled : kNothingRead;
            if (read.eStatus == EAddressBookStatus::Read) {
                for (const TAddressBookContact& contact : read.contacts) {
                    if (stop.stop_requested())
                        return;
                    if (!contact.bList) {
                        TImportRecord record;
                        record.sFullName = ToImportValue(contact.sFullName);
                        record.sEmail = ToImportValue(contact.sEmail);
                        pPayload->records.push_back(std::move(record));
                    }
                }
                // A book that is empty or holds only lists keeps kNothingRead.
                if (!pPayload->records.empty())
                    iResult = kContactsRead;
            }
            if (read.eStatus == EAddressBookStatus::Stopped || stop.stop_requested())
                return;
            run.Deliver([&] {
                m_iResult = iResult;
                SendNotifyMessage(hNotifyWindow, uiNotifyMsg, WPARAM(iResult), 0, std::move(pPayload));
            });
        },
        sError);
    if (!bStarted) {
        m_iResult = kNothingRead;
        PostMessage(
            hNotifyWindow, uiNotifyMsg, WPARAM(kNothingRead), 0, std::make_unique<TImportRecordsPayload>());
    }
}

} // namespace Zeq::Ng
