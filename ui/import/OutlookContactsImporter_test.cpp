// The address-book importer against fake books: status codes and texts,
// the records and counts of a run, progress, and stopping a run.
#include <gtest/gtest.h>

#include "ui/import/OutlookContactsImporter.h"
#include "ui/import/testing/FakeAddressBooks.h"
#include "ui/import/testing/NotifyWindow.h"

namespace Zeq::Ng {
namespace {

using namespace Platform;

constexpr UINT kOutlookContactsImporterNotifyMsg = WM_APP + 13;

// The notifications go to window and the progress messages to page, so that each stream can be
// checked without the other.
class OutlookImporterTest : public ::testing::Test
{
protected:
    // Runs the importer on source and waits for its notification.
    CNotifyWindow::TNotification RunOnce(COutlookContactsImporter& importer)
    {
        // A test may run the importer more than once on the same window; waiting for one more than
        // before keeps an older notification from ending the wait.
        const size_t uiBefore = window.Count(kOutlookContactsImporterNotifyMsg);
        importer.Start(window.hWnd, kOutlookContactsImporterNotifyMsg, page.hWnd);
        window.WaitFor(kOutlookContactsImporterNotifyMsg, uiBefore + 1);
        return window.received.back();
    }
    std::pair<std::string, std::string> Status(const COutlookContactsImporter& importer)
    {
        // These marks show whether GetStatus left its arguments alone or wrote an empty text into
        // them.
        std::string sText = "unchanged";
        std::string sCaption = "unchanged";
        importer.GetStatus(sText, sCaption);
        return {sText, sCaption};
    }

    CNotifyWindow window;
    CNotifyWindow page;
};

TEST_F(OutlookImporterTest, FailuresGiveTheirCodeTextAndCaption)
{
    // The list has an address, so only its bList flag keeps it from becoming a record.
    TAddressBookContact list = Person("Team", "team@example.org");
    list.bList = true;
    struct TCase
    {
        const char* pszName;
        TAddressBookRead read;
        // Null for the row whose text was cut; the loop then compares with kMaxErrorBytes times
        // 'e'.
        const char* pszText;
        const char* pszCaption;
    };
    TAddressBookRead noRegistry;
    noRegistry.eStatus = EAddressBookStatus::NoRegistry;
    TAddressBookRead noBook;
    noBook.eStatus = EAddressBookStatus::NoDefaultBook;
    TAddressBookRead readFailed;
    readFailed.eStatus = EAddressBookStatus::ReadFailed;
    TAddressBookRead failed;
    failed.eStatus = EAddressBookStatus::Failed;
    failed.sError = "Backend is offline; try again";
    TAddressBookRead longError = failed;
    // 2000 bytes are well over the 512 that a status keeps.
    longError.sError = std::string(2000, 'e');
    const TCase cases[] = {
        {"no program", {}, "The desktop's address book is not available.", "Address Book Error"},
        {"no registry", noRegistry, "The desktop's address book is not available.", "Address Book Error"},
        {"no default book", noBook, "Could not find the default address book.", "Address Book Error"},
        {"contacts not read", readFailed, "Unable to read the contacts of the address book.",
            "Address Book Error"},
        // The service's ';' would move the caption.
        {"the service's text", failed, "Backend is offline, try again", "Address Book Error"},
        {"the service's text is cut", longError, nullptr, "Address Book Error"},
        {"an empty book", BookOf({}),
            "No contacts found, if you believe this is incorrect...\r\n"
            "Check the contacts of your address book and import once again.",
            "Address Book Contacts"},
        {"only a list and an invalid contact", BookOf({list, Person("Nobody", "")}),
            "No contacts found, if you believe this is incorrect...\r\n"
            "Check the contacts of your address book and import once again.",
            "Address Book Contacts"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        COutlookContactsImporter importer(std::make_shared<CScriptedAddressBook>(c.read));
        const CNotifyWindow::TNotification notification = RunOnce(importer);
        EXPECT_EQ(notification.wParam, COutlookContactsImporter::kRunFailed);
        // A failed run sends a payload as well, one without records.
        EXPECT_TRUE(notification.records.empty());
        const auto [sText, sCaption] = Status(importer);
        if (c.pszText != nullptr)
            EXPECT_EQ(sText, c.pszText);
        else
            EXPECT_EQ(sText, std::string(COutlookContactsImporter::kMaxErrorBytes, 'e'));
        EXPECT_EQ(sCaption, c.pszCaption);
    }
}

// A source whose answer the test changes between runs.
class CSwitchingAddressBook : public IAddressBookSource
{
public:
    TAddressBookRead Read(std::stop_token) override { return next; }
    // Read hands out a copy on the worker's thread. The test changes this only after RunOnce
    // returned, when the notification shows that the run is past its read.
    TAddressBookRead next;
};

TEST_F(OutlookImporterTest, ARunReadsRecordsCountsDroppedAndClearsAnOldError)
{
    auto pBook = std::make_shared<CSwitchingAddressBook>();
    COutlookContactsImporter importer(pBook);
    // No run has started yet, so the status is empty.
    EXPECT_EQ(Status(importer), std::make_pair(std::string("unchanged"), std::string("unchanged")));
    pBook->next.eStatus = EAddressBookStatus::ReadFailed;
    RunOnce(importer);
    EXPECT_EQ(Status(importer).first, "Unable to read the contacts of the address book.");

    // The list comes first; the walk goes on past it. Two items past the
    // cap count as dropped.
    TAddressBookContact list = Person("Team", "team@example.org");
    list.bList = true;
    pBook->next = BookOf(
        {list, Person("Ann", "", "+4930111"), Person("Nobody", ""), Person("Bob", "bob@example.org")});
    // 6 items less the 4 contacts handed over make 2 dropped, and Nobody makes the third. The list
    // adds nothing to the invalid ones, hence Count(6) Invalid(3).
    pBook->next.uiItemCount = 6;
    const CNotifyWindow::TNotification notification = RunOnce(importer);
    EXPECT_EQ(notification.wParam, COutlookContactsImporter::kRunRead);
    // Ann has only a number and Bob only an address; either one is enough for a record.
    EXPECT_EQ(notification.records,
        (std::vector<std::string> {"<#FIRSTNAME#><Ann><+4930111><#VOIPOUTMOBILE1#>",
            "<#FIRSTNAME#><Bob><#EMAILADDRESS#><bob@example.org>"}));
    EXPECT_EQ(Status(importer),
        std::make_pair(std::string("Count(6) Invalid(3), "), std::string("Address Book Contacts")));

    // Every item steps the page's progress bar after its range was set.
    std::vector<std::pair<WPARAM, LPARAM>> progress;
    // Progress was posted to the page's own window, which RunOnce does not wait for, so it is
    // fetched here. The first run adds nothing, as a failed read returns before the range is
    // posted.
    page.Pump();
    for (const CNotifyWindow::TNotification& message : page.received) {
        EXPECT_EQ(message.uiMsg, COutlookContactsImporter::kProgressMsg);
        progress.emplace_back(message.wParam, message.lParam);
    }
    // The range is 4, the contacts handed over, although the book counts 6 items. The list and the
    // invalid contact have their steps too.
    EXPECT_EQ(progress,
        (std::vector<std::pair<WPARAM, LPARAM>> {{COutlookContactsImporter::kProgressBegin, 4},
            {COutlookContactsImporter::kProgressStep, 0}, {COutlookContactsImporter::kProgressStep, 0},
            {COutlookContactsImporter::kProgressStep, 0}, {COutlookContactsImporter::kProgressStep, 0}}));
}

TEST_F(OutlookImporterTest, StoppingASlowReadReturnsAndDeliversNothing)
{
    auto pBook = std::make_shared<CSlowAddressBook>();
    {
        COutlookContactsImporter importer(pBook);
        importer.Start(window.hWnd, kOutlookContactsImporterNotifyMsg, page.hWnd);
        // Makes sure that the read is under way when the importer ends; a stop before it would
        // test nothing.
        pBook->reading.Wait();
    }
    // The end waited for the read, which ended because it was stopped.
    EXPECT_TRUE(pBook->bReturnedOnStop);
    // Fetches what may be queued, so that the empty list below proves that nothing was sent.
    window.Pump();
    EXPECT_TRUE(window.received.empty());
}

TEST_F(OutlookImporterTest, AHangingReadIsLeftAfterTheBoundAndNeverDelivers)
{
    CEvent ended(EEventReset::Manual);
    auto pBook = std::make_shared<CHangingAddressBook>(BookOf({Person("Ann", "ann@example.org")}), ended);
    // pBook is moved into the importer below, so the test keeps a reference. It stays valid after
    // the importer has ended, because the hanging job holds its own share of the book.
    CHangingAddressBook& book = *pBook;
    {
        // A bound of 20 ms in place of the usual 5000 keeps the test short, as the first read is
        // waited for in full.
        COutlookContactsImporter importer(std::move(pBook), 20);
        importer.Start(window.hWnd, kOutlookContactsImporterNotifyMsg, kNoWindow);
        book.hanging.Wait();
        // The second start gives up on the first read after the bound.
        const CNotifyWindow::TNotification second = RunOnce(importer);
        // release is not set yet, so this run was read and delivered while the first one still
        // hung.
        EXPECT_EQ(second.wParam, COutlookContactsImporter::kRunRead);
    }
    // Lets the first read return only after its importer is gone. Its stop was asked long before,
    // so the job must give up without touching the importer's members.
    book.release.Set();
    ended.Wait();
    window.Pump();
    // The one notification is the second run's.
    EXPECT_EQ(window.received.size(), 1u);
}

} // namespace
} // namespace Zeq::Ng
